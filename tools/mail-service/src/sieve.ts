// A Sieve script read as RFC 5228 reads it: the grammar of commands, tests and arguments, and
// the extensions a script must require before it uses their commands. A script this refuses is
// refused by the service with the reason, as a real one would; what the commands mean is not
// checked.

interface Token {
  kind: 'word' | 'tag' | 'string' | 'number' | 'punct';
  value: string;
  line: number;
}

export class SieveError extends Error {}

/** Commands, tests and tags that belong to an extension, with the capability that names it. */
const EXTENSION_OF: Record<string, string> = {
  fileinto: 'fileinto',
  reject: 'reject',
  ereject: 'ereject',
  vacation: 'vacation',
  envelope: 'envelope',
  body: 'body',
  setflag: 'imap4flags',
  addflag: 'imap4flags',
  removeflag: 'imap4flags',
  hasflag: 'imap4flags',
  set: 'variables',
  string: 'variables',
  date: 'date',
  currentdate: 'date',
  mailboxexists: 'mailbox',
  include: 'include',
  notify: 'enotify',
  addheader: 'editheader',
  deleteheader: 'editheader',
  duplicate: 'duplicate',
  ':copy': 'copy',
  ':regex': 'regex',
  ':value': 'relational',
  ':count': 'relational',
  ':create': 'mailbox',
};

function tokenize(script: string): Token[] {
  const tokens: Token[] = [];
  let line = 1;
  let i = 0;
  const fail = (what: string): never => {
    throw new SieveError(`line ${line}: ${what}`);
  };
  while (i < script.length) {
    const ch = script[i];
    if (ch === '\n') {
      line++;
      i++;
    } else if (/\s/.test(ch)) {
      i++;
    } else if (ch === '#') {
      const end = script.indexOf('\n', i);
      i = end < 0 ? script.length : end;
    } else if (ch === '/' && script[i + 1] === '*') {
      const end = script.indexOf('*/', i + 2);
      if (end < 0) fail('unclosed comment');
      line += script.slice(i, end).split('\n').length - 1;
      i = end + 2;
    } else if (ch === '"') {
      const start = line;
      let j = i + 1;
      let text = '';
      while (j < script.length && script[j] !== '"') {
        if (script[j] === '\\') j++;
        if (script[j] === '\n') line++;
        text += script[j] ?? '';
        j++;
      }
      if (j >= script.length) fail('unclosed string');
      tokens.push({ kind: 'string', value: text, line: start });
      i = j + 1;
    } else if (/[A-Za-z_]/.test(ch)) {
      const word = /^[A-Za-z_][A-Za-z0-9_]*/.exec(script.slice(i))![0];
      if (word.toLowerCase() === 'text' && script[i + word.length] === ':') {
        // A multi-line string: the rest of this line, then lines up to a lone dot.
        const start = line;
        const body = /^text:[ \t]*(#[^\n]*)?\r?\n([\s\S]*?)^\.\r?$/m.exec(script.slice(i));
        if (!body) fail('unclosed text: block');
        line += body![0].split('\n').length - 1;
        tokens.push({ kind: 'string', value: body![2], line: start });
        i += body![0].length;
      } else {
        tokens.push({ kind: 'word', value: word.toLowerCase(), line });
        i += word.length;
      }
    } else if (ch === ':' && /[A-Za-z_]/.test(script[i + 1] ?? '')) {
      const word = /^:[A-Za-z_][A-Za-z0-9_]*/.exec(script.slice(i))![0];
      tokens.push({ kind: 'tag', value: word.toLowerCase(), line });
      i += word.length;
    } else if (/[0-9]/.test(ch)) {
      const number = /^[0-9]+[KMGkmg]?/.exec(script.slice(i))![0];
      tokens.push({ kind: 'number', value: number, line });
      i += number.length;
    } else if ('{}[](),;'.includes(ch)) {
      tokens.push({ kind: 'punct', value: ch, line });
      i++;
    } else {
      fail(`unexpected "${ch}"`);
    }
  }
  return tokens;
}

/** Answers null for a script the grammar accepts, else the first problem with its line. */
export function sieveProblem(script: string): string | null {
  try {
    parse(tokenize(script));
    return null;
  } catch (failure) {
    if (failure instanceof SieveError) return `Sieve script ${failure.message}`;
    throw failure;
  }
}

function parse(tokens: Token[]): void {
  let at = 0;
  const required = new Set<string>();
  let commandsSeen = false;
  const peek = () => tokens[at];
  const lineOf = () => (tokens[at] ?? tokens[tokens.length - 1])?.line ?? 1;
  const fail = (what: string): never => {
    throw new SieveError(`line ${lineOf()}: ${what}`);
  };
  const isPunct = (value: string) => peek()?.kind === 'punct' && peek()!.value === value;
  const expect = (value: string, what: string) => {
    if (!isPunct(value)) fail(`expected ${what}`);
    at++;
  };
  const needs = (name: string) => {
    const extension = EXTENSION_OF[name];
    if (extension && !required.has(extension)) fail(`${name} needs require "${extension}";`);
  };

  function stringList(): string[] {
    if (peek()?.kind === 'string') return [tokens[at++].value];
    expect('[', 'a string or a list of strings');
    const list: string[] = [];
    do {
      if (peek()?.kind !== 'string') fail('a string list holds one string or more');
      list.push(tokens[at++].value);
    } while (isPunct(',') && ++at);
    expect(']', '"]" after the string list');
    return list;
  }

  function args(): void {
    for (;;) {
      const token = peek();
      if (token?.kind === 'tag') {
        needs(token.value);
        at++;
      } else if (token?.kind === 'number') at++;
      else if (token?.kind === 'string' || isPunct('[')) stringList();
      else return;
    }
  }

  function test(): void {
    const token = peek();
    if (token?.kind !== 'word') fail('expected a test');
    needs(token!.value);
    at++;
    args();
    if (isPunct('(')) {
      at++;
      test();
      while (isPunct(',') && ++at) test();
      expect(')', '")" after the tests');
    } else if (peek()?.kind === 'word') test();
  }

  function command(): void {
    const name = peek()!;
    if (name.kind !== 'word') fail('expected a command');
    at++;
    if (name.value === 'require') {
      if (commandsSeen) fail('require must come before every other command');
      for (const extension of stringList()) required.add(extension);
      expect(';', '";" after require');
      return;
    }
    commandsSeen = true;
    needs(name.value);
    if (name.value === 'if' || name.value === 'elsif') {
      test();
      block();
      return;
    }
    if (name.value === 'else') {
      block();
      return;
    }
    args();
    if (isPunct('(') || peek()?.kind === 'word') test();
    if (isPunct('{')) block();
    else expect(';', `";" after ${name.value}`);
  }

  function block(): void {
    expect('{', '"{"');
    while (peek() && !isPunct('}')) command();
    expect('}', '"}"');
  }

  while (at < tokens.length) {
    if (isPunct('}')) fail('"}" without its "{"');
    command();
  }
}
