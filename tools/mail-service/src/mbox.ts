// mbox (mboxrd): one "From " separator line per message; body lines that begin with
// any number of ">" followed by "From " get one more ">" so they never read as a separator.
// Messages are handled as bytes held one character per byte (latin1): only ASCII is looked at.

export function mboxEntry(sender: string, date: number, raw: string): string {
  // asctime form: "Mon Jan  5 09:00:00 2026"
  const [wd, day, mon, year, time] = new Date(date).toUTCString().split(' ');
  const stamp = `${wd.replace(',', '')} ${mon} ${String(Number(day)).padStart(2, ' ')} ${time} ${year}`;
  const lf = raw.includes('\r\n') ? raw.replaceAll('\r\n', '\n') : raw;
  // Only text holding "From " somewhere can have a line to escape; the search is much cheaper than the pattern.
  const body = lf.includes('From ') ? lf.replace(/^(>*From )/gm, '>$1') : lf;
  return `From ${sender || 'MAILER-DAEMON'} ${stamp}\n${body}${body.endsWith('\n') ? '' : '\n'}\n`;
}

/** The messages of an mbox file, separator lines removed and escaping undone. */
export function splitMbox(text: string): string[] {
  const lines = text.replace(/\r\n/g, '\n').split('\n');
  const messages: string[] = [];
  let current: string[] | null = null;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    const atBoundary = i === 0 || lines[i - 1] === '';
    if (line.startsWith('From ') && atBoundary) {
      if (current) messages.push(finish(current));
      current = [];
      continue;
    }
    if (current) current.push(line.replace(/^>(>*From )/, '$1'));
  }
  if (current) messages.push(finish(current));
  return messages;
}

function finish(lines: string[]): string {
  // The blank line before the next separator belongs to the file, not the message.
  while (lines.length && lines[lines.length - 1] === '') lines.pop();
  return lines.join('\n') + '\n';
}
