// Folders with their counts, and the mailbox's labels.
import type { Ctx } from '../context';
import { folderSlug, isStandardFolder, validateFolderName } from '../folders';
import { HttpError, ok, requireText, text, type JsonBody } from '../http';
import type { Mailbox } from '../mailbox';
import type { Label } from '../model';
import type { Router } from '../router';

const M = '/api/mail/mailboxes/:mailboxId';
const VISIBILITY = ['show', 'hide', 'show-if-unread'] as const;

function labelRecord(mb: Mailbox, l: Label): Record<string, unknown> {
  let unreadCount = 0;
  for (const m of mb.messages.values()) if (!m.seen && m.labelSlugs.includes(l.slug)) unreadCount++;
  return { ...l, unreadCount, mailboxId: mb.id };
}

function colorOf(value: unknown): { bg: string; fg: string } | null {
  if (typeof value === 'string' && value.trim()) return { bg: value.trim(), fg: '#ffffff' };
  if (value && typeof value === 'object' && typeof (value as { bg?: unknown }).bg === 'string') {
    const c = value as { bg: string; fg?: string };
    return { bg: c.bg, fg: typeof c.fg === 'string' ? c.fg : '#ffffff' };
  }
  return null;
}

function applyLabelFields(mb: Mailbox, l: Label, body: JsonBody): void {
  if (typeof body.displayName === 'string') {
    if (!body.displayName.trim()) throw new HttpError(400, 'Label name is required');
    l.displayName = body.displayName.trim();
  }
  const color = colorOf(body.color);
  if (color) l.color = color;
  if (body.parentSlug === null || typeof body.parentSlug === 'string') {
    const parent = (body.parentSlug as string | null) || null;
    if (parent !== null && !mb.labels.some((x) => x.slug === parent && x !== l)) throw new HttpError(400, 'Unknown parent label', { field: 'parentSlug' });
    // A label may not end up below itself.
    for (let p = parent; p; p = mb.labels.find((x) => x.slug === p)?.parentSlug ?? null) {
      if (p === l.slug) throw new HttpError(400, 'A label cannot be nested below itself', { field: 'parentSlug' });
    }
    l.parentSlug = parent;
  }
  if (typeof body.visibility === 'string') {
    if (!(VISIBILITY as readonly string[]).includes(body.visibility)) throw new HttpError(400, 'visibility must be show, hide or show-if-unread');
    l.visibility = body.visibility as Label['visibility'];
  }
  if (typeof body.showInMessageList === 'boolean') l.showInMessageList = body.showInMessageList;
  if (typeof body.showInImap === 'boolean') l.showInImap = body.showInImap;
  if (typeof body.sortOrder === 'number' && Number.isFinite(body.sortOrder)) l.sortOrder = Math.floor(body.sortOrder);
}

export function registerFolders(router: Router<Ctx>): void {
  router.on('GET', `${M}/folders`, (ctx) => {
    const mb = ctx.mailbox();
    const folders = [...mb.folders.values()].map((f) => {
      let unread = 0;
      for (const m of f.messages) if (!m.seen) unread++;
      return { name: f.name, path: f.name, unreadCount: unread, totalCount: f.messages.length, special: isStandardFolder(f.name) };
    });
    ok(ctx.res, { folders });
  });

  router.on('POST', `${M}/folders`, async (ctx) => {
    const mb = ctx.mailbox();
    const name = text(await ctx.json(), 'name').trim();
    const problem = validateFolderName(name);
    if (problem) throw new HttpError(400, problem);
    const clash = [...mb.folders.keys()].find((n) => n.toLowerCase() === name.toLowerCase() || folderSlug(n) === folderSlug(name));
    if (clash) throw new HttpError(409, `A folder named ${clash} already exists`);
    mb.folders.set(name, { name, messages: [] });
    ok(ctx.res, { folder: { name, path: name, unreadCount: 0, totalCount: 0 } }, 'Folder created', 201);
  });

  router.on('PUT', `${M}/folders/:name`, async (ctx) => {
    const mb = ctx.mailbox();
    const folder = mb.folder(ctx.params.name);
    if (isStandardFolder(folder.name)) throw new HttpError(400, `${folder.name} cannot be renamed`);
    const newName = text(await ctx.json(), 'name').trim();
    const problem = validateFolderName(newName);
    if (problem) throw new HttpError(400, problem);
    const clash = [...mb.folders.keys()].find((n) => n !== folder.name && (n.toLowerCase() === newName.toLowerCase() || folderSlug(n) === folderSlug(newName)));
    if (clash) throw new HttpError(409, `A folder named ${clash} already exists`);
    mb.folders.delete(folder.name);
    folder.name = newName;
    mb.folders.set(newName, folder);
    for (const m of folder.messages) {
      m.folder = newName;
      mb.touch(m);
    }
    for (const m of mb.snoozed) if (m.folder === ctx.params.name) m.folder = newName;
    ok(ctx.res, { folder: { name: newName, path: newName } }, 'Folder renamed');
  });

  router.on('DELETE', `${M}/folders/:name`, (ctx) => {
    const mb = ctx.mailbox();
    const folder = mb.folder(ctx.params.name);
    if (isStandardFolder(folder.name)) throw new HttpError(400, `${folder.name} cannot be deleted`);
    // Mail in a deleted folder is kept: it moves to the Trash.
    const trash = mb.folder('Trash');
    for (const m of [...folder.messages]) mb.move(m, trash, ctx.now);
    for (const m of mb.snoozed) if (m.folder === folder.name) m.folder = 'Trash';
    mb.folders.delete(folder.name);
    ok(ctx.res, { name: folder.name }, 'Folder deleted');
  });

  router.on('GET', `${M}/labels`, (ctx) => {
    const mb = ctx.mailbox();
    ok(ctx.res, { labels: mb.labels.map((l) => labelRecord(mb, l)) });
  });

  router.on('POST', `${M}/labels`, async (ctx) => {
    const mb = ctx.mailbox();
    ctx.requirePermission(mb, 'manageLabels', 'You may not manage labels in this mailbox');
    const body = await ctx.json();
    const displayName = requireText(body, 'displayName', 'Label name').trim();
    const slug = (text(body, 'slug') || folderSlug(displayName)).toLowerCase();
    if (!slug) throw new HttpError(400, 'Label name must contain a letter or digit');
    if (mb.labels.some((l) => l.slug === slug)) throw new HttpError(409, 'A label with this name already exists');
    const label: Label = {
      _id: ctx.state.newId(`${mb.id}-lbl`), slug, displayName, color: { bg: '#9ca3af', fg: '#ffffff' }, parentSlug: null, visibility: 'show',
      showInMessageList: true, showInImap: true, sortOrder: mb.labels.length,
    };
    applyLabelFields(mb, label, body);
    mb.labels.push(label);
    ok(ctx.res, { label: labelRecord(mb, label) }, 'Label created', 201);
  });

  router.on('PUT', `${M}/labels/:labelId`, async (ctx) => {
    const mb = ctx.mailbox();
    ctx.requirePermission(mb, 'manageLabels', 'You may not manage labels in this mailbox');
    const label = mb.labels.find((l) => l._id === ctx.params.labelId);
    if (!label) throw new HttpError(404, 'Label not found');
    applyLabelFields(mb, label, await ctx.json());
    ok(ctx.res, { label: labelRecord(mb, label) }, 'Label updated');
  });

  router.on('DELETE', `${M}/labels/:labelId`, (ctx) => {
    const mb = ctx.mailbox();
    ctx.requirePermission(mb, 'manageLabels', 'You may not manage labels in this mailbox');
    const label = mb.labels.find((l) => l._id === ctx.params.labelId);
    if (!label) throw new HttpError(404, 'Label not found');
    mb.labels = mb.labels.filter((l) => l !== label);
    for (const m of mb.messages.values()) {
      if (m.labelSlugs.includes(label.slug)) {
        m.labelSlugs = m.labelSlugs.filter((s) => s !== label.slug);
        mb.touch(m);
      }
    }
    ok(ctx.res, { _id: label._id }, 'Label deleted');
  });
}
