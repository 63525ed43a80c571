// The profile and application documents: their shape, defaults and every rule computed from them.
// Documents keep every member this version does not know, so nothing written by another
// version is lost on the next save.
import { addDays, cents, daysBetween, isDate, localDate, num, uid } from './util.js';
import { memo } from './figures.js';
import { isCurrencyShape } from './money.js';

export const SCHEMA = 1;
export const DEFAULT_STAGES = ['queued', 'sketch', 'lineart', 'colour', 'review', 'delivered'];
export const ID_RULE = /^[A-Za-z0-9-]{1,64}$/;
export const isValidId = (id) => typeof id === 'string' && ID_RULE.test(id);

export function defaultSettings() {
  return { slots: 5, hoursPerDay: 4, workdays: [1, 2, 3, 4, 5], currency: 'EUR' };
}

export function newDocument(name) {
  return {
    schema: SCHEMA,
    name,
    stages: DEFAULT_STAGES.map((id) => ({ id })),
    commissions: [],
    clients: [],
    settings: defaultSettings(),
    running: null,
    updatedAt: Date.now(),
    sync: { dirty: true },
  };
}

/**
 * Keeps a value that cannot be read under "<key>Unreadable" (never over an earlier one) and
 * notes where it was, so nothing is dropped and the user can be told.
 */
export function keepAside(obj, key, value, aside, where = key) {
  let name = `${key}Unreadable`;
  for (let n = 2; name in obj; n++) name = `${key}Unreadable${n}`;
  obj[name] = value;
  if (aside) aside.push(where);
}

/** An array member; a value of another type is kept aside instead of being dropped. */
function ensureArray(obj, key, aside, where) {
  const v = obj[key];
  if (Array.isArray(v)) return v;
  if (v !== undefined && v !== null) keepAside(obj, key, v, aside, where);
  obj[key] = [];
  return obj[key];
}

function ensureObject(obj, key, fallback, aside) {
  const v = obj[key];
  if (v && typeof v === 'object' && !Array.isArray(v)) return v;
  if (v !== undefined && v !== null) keepAside(obj, key, v, aside);
  obj[key] = fallback;
  return obj[key];
}

/**
 * Fills what this version needs into a stored profile document, in place. Members of the
 * wrong type are kept aside; where each was goes into `aside` ("settings", "commissions[2].sessions").
 */
export function normalizeDocument(doc, aside = []) {
  if (!Array.isArray(doc.stages) || !doc.stages.some((s) => s && typeof s === 'object' && s.id)) {
    if (doc.stages !== undefined) keepAside(doc, 'stages', doc.stages, aside);
    doc.stages = DEFAULT_STAGES.map((id) => ({ id }));
  }
  ensureArray(doc, 'commissions', aside);
  ensureArray(doc, 'clients', aside);
  const settings = ensureObject(doc, 'settings', defaultSettings(), aside);
  for (const [k, v] of Object.entries(defaultSettings())) if (settings[k] === undefined) settings[k] = v;
  doc.commissions.forEach((c, i) => {
    if (!c || typeof c !== 'object') return;
    if (c.id === undefined || c.id === null || c.id === '') c.id = uid('c');
    if (!Array.isArray(c.sessions)) ensureArray(c, 'sessions', aside, `commissions[${i}].sessions`);
  });
  if (!('running' in doc)) doc.running = null;
  if (!('updatedAt' in doc)) doc.updatedAt = Date.now();
  ensureObject(doc, 'sync', { dirty: false }, aside);
  return doc;
}

export function newApp(lang, profileName) {
  return {
    current: 'main',
    lang,
    tray: true,
    profiles: [{ id: 'main', name: profileName }],
    presence: { on: true, showClient: false },
  };
}

export function normalizeApp(app) {
  if (!Array.isArray(app.profiles)) app.profiles = [];
  app.profiles = app.profiles.filter((p) => p && isValidId(String(p.id)));
  if (isValidId(app.current) && !app.profiles.some((p) => p.id === app.current)) {
    app.profiles.unshift({ id: app.current, name: app.current });
  }
  if (!app.presence || typeof app.presence !== 'object') app.presence = { on: true, showClient: false };
  if (app.tray === undefined) app.tray = true;
  return app;
}

/** A new profile id made from its name: letters, digits and "-", unique among the given ids. */
export function profileIdFor(name, taken) {
  const base = String(name).normalize('NFKD').replace(/[^A-Za-z0-9]+/g, '-').replace(/^-+|-+$/g, '').toLowerCase().slice(0, 56) || 'profile';
  let id = base;
  for (let i = 2; taken.includes(id); i++) id = `${base}-${i}`;
  return id;
}

// ---- commissions -------------------------------------------------------------------------

export const commissions = (doc) => doc.commissions.filter((c) => c && typeof c === 'object');
export const sessionsOf = (c) => (Array.isArray(c.sessions) ? c.sessions.filter((s) => s && typeof s === 'object') : []);
export const sameId = (a, b) => String(a) === String(b);
// Where each id was last seen in the commission list, so a lookup costs no walk of thousands.
let idIndex = { list: null, map: new Map() };

/** The first commission with the id (compared as text), or undefined. */
export function findCommission(doc, id) {
  const list = doc.commissions;
  const key = String(id);
  if (idIndex.list === list) {
    const c = list[idIndex.map.get(key)];
    if (c && typeof c === 'object' && String(c.id) === key) return c;
  }
  const map = new Map();
  list.forEach((c, i) => {
    if (c && typeof c === 'object' && !map.has(String(c.id))) map.set(String(c.id), i);
  });
  idIndex = { list, map };
  return map.has(key) ? list[map.get(key)] : undefined;
}

// The last list of stage ids worked out, reused while the stages are the same objects with the same ids.
let stageCache = { stages: null, seen: [], ids: [] };

export function stageIds(doc) {
  const stages = doc.stages;
  const c = stageCache;
  if (c.stages === stages && c.seen.length === stages.length && stages.every((s, i) => s === c.seen[i] && (!s || c.seenIds[i] === s.id))) return c.ids.slice();
  const ids = stages.filter((s) => s && s.id).map((s) => String(s.id));
  stageCache = { stages, seen: stages.slice(), seenIds: stages.map((s) => s && s.id), ids };
  return ids.slice();
}

export function lastStage(doc) {
  const ids = stageIds(doc);
  return ids[ids.length - 1];
}

/** The stage a commission is in; an unknown stage counts as the first one. */
export function stageOf(doc, c) {
  const ids = stageIds(doc);
  return ids.includes(c.stage) ? c.stage : ids[0];
}

export function newCommission(doc, fields) {
  const c = {
    id: uid('c'),
    title: '',
    client: '',
    clientId: null,
    type: '',
    price: 0,
    currency: doc.settings.currency || 'EUR',
    stage: stageIds(doc)[0],
    deadline: '',
    done: false,
    notes: '',
    links: [],
    tags: [],
    estimateHours: 0,
    revisionsIncluded: 2,
    revisions: [],
    payments: [],
    sessions: [],
    createdAt: Date.now(),
  };
  return Object.assign(c, fields);
}

/** Recorded work: the sum of the sessions' lengths (a session ending before its start counts 0). */
export function workedMs(c) {
  return memo(c, 'worked', () => {
    let total = 0;
    for (const s of sessionsOf(c)) {
      const d = Number(s.end) - Number(s.start);
      if (d >= 1) total += d;
    }
    return total;
  });
}

/** Work per month (YYYY-MM of each session's local start), kept until the commission changes. */
export function workByMonth(c) {
  return memo(c, 'byMonth', () => {
    const out = new Map();
    for (const s of sessionsOf(c)) {
      if (!(Number(s.end) > Number(s.start))) continue;
      const key = localDate(Number(s.start)).slice(0, 7);
      out.set(key, (out.get(key) || 0) + (s.end - s.start));
    }
    return out;
  });
}

/** When the commission's recorded work last ended (0 for none). */
export function lastWorkEnd(c) {
  return memo(c, 'lastEnd', () => {
    let at = 0;
    for (const s of sessionsOf(c)) if (Number(s.end) > at) at = Number(s.end);
    return at;
  });
}

/** The open commission whose work was recorded last: the one "continue" starts again. */
export function lastWorked(doc) {
  let best = null;
  let at = 0;
  for (const c of commissions(doc)) {
    if (c.done === true) continue;
    const end = lastWorkEnd(c);
    if (end > at) { at = end; best = c; }
  }
  return best;
}

/** Work per stage; sessions saved without a stage count for the commission's current stage. */
export function workByStage(doc, c) {
  const current = stageOf(doc, c);
  return memo(c, 'byStage', () => {
    const out = {};
    for (const s of sessionsOf(c)) {
      const d = Number(s.end) - Number(s.start);
      if (!(d >= 1)) continue;
      const stage = s.stage || current;
      out[stage] = (out[stage] || 0) + d;
    }
    return Object.freeze(out);
  }, current);
}

// ---- deadlines ---------------------------------------------------------------------------

/**
 * 'late', 'today', 'tomorrow', 'soon' (within a week), 'later' or '' for no deadline / done work.
 * The deadline is compared as text, as the program's reminders do: a stored text that is not a
 * real date but sorts before today is late there too; soon and later need a real date.
 */
export function deadlineState(c, todayText) {
  if (c.done === true || typeof c.deadline !== 'string' || !c.deadline) return '';
  if (c.deadline < todayText) return 'late';
  if (c.deadline === todayText) return 'today';
  if (c.deadline === addDays(todayText, 1)) return 'tomorrow';
  if (!isDate(c.deadline)) return '';
  if (daysBetween(todayText, c.deadline) <= 7) return 'soon';
  return 'later';
}

// The deadline as a sort key, checked once per commission rather than at every comparison.
const deadlineKey = (c) => memo(c, 'deadlineKey', () => (isDate(c.deadline) ? c.deadline : '9999-99-99'));

export function byDeadline(a, b) {
  const x = deadlineKey(a);
  const y = deadlineKey(b);
  if (x !== y) return x < y ? -1 : 1;
  return (a.createdAt || 0) - (b.createdAt || 0);
}

// ---- money -------------------------------------------------------------------------------

export function paymentsOf(c) {
  return Array.isArray(c.payments) ? c.payments.filter((p) => p && typeof p === 'object') : [];
}

export function paidCents(c) {
  return memo(c, 'paid', () => paymentsOf(c).reduce((sum, p) => sum + cents(p.amount), 0));
}

export function balanceCents(c) {
  return cents(c.price) - paidCents(c);
}

/** 'paid', 'over' (more paid than the price), 'partial', 'unpaid' or 'free' (no price set). */
export function paymentState(c) {
  const price = cents(c.price);
  const paid = paidCents(c);
  if (price <= 0) return paid > 0 ? 'paid' : 'free';
  if (paid > price) return 'over';
  if (paid >= price) return 'paid';
  return paid > 0 ? 'partial' : 'unpaid';
}

// ---- revisions ---------------------------------------------------------------------------

export function revisionsOf(c) {
  return Array.isArray(c.revisions) ? c.revisions.filter((r) => r && typeof r === 'object') : [];
}

export function revisionSummary(c) {
  const used = revisionsOf(c).length;
  const included = Math.max(0, Math.floor(num(c.revisionsIncluded)));
  const perStage = {};
  for (const r of revisionsOf(c)) perStage[r.stage || ''] = (perStage[r.stage || ''] || 0) + 1;
  return { used, included, over: Math.max(0, used - included), perStage };
}

// ---- sessions ----------------------------------------------------------------------------

/**
 * Checks a session before it is added or changed: the end must come after the start and it
 * must not overlap any other recorded work of the profile (one timer at a time, so neither can
 * two sessions). Returns '' when it is fine, otherwise the reason key.
 */
export function checkSession(doc, start, end, ignore = null, now = Date.now()) {
  if (!Number.isFinite(start) || !Number.isFinite(end)) return 'session.invalid';
  if (end <= start) return 'session.endBeforeStart';
  if (end > now + 60000) return 'session.future';
  for (const c of commissions(doc)) {
    for (const s of sessionsOf(c)) {
      if (s === ignore) continue;
      if (start < Number(s.end) && Number(s.start) < end) return 'session.overlap';
    }
  }
  const run = doc.running;
  if (run && typeof run === 'object' && end > Number(run.start)) return 'session.overlapRun';
  return '';
}

// ---- queue and estimates -----------------------------------------------------------------

export const openCommissions = (doc) => commissions(doc).filter((c) => c.done !== true);

// ---- what the user types -----------------------------------------------------------------
// Each check returns { value } with the text as stored, or { error, vars } naming the message.

export const TITLE_MAX = 200;
export const PUBLIC_NAME_MAX = 80;
/** Length as the user counts it: characters, not UTF-16 units. */
export const textLength = (text) => [...text].length;

export function readTitle(text) {
  const value = String(text ?? '').trim();
  const count = textLength(value);
  return count > TITLE_MAX ? { error: 'title.tooLong', vars: { count, max: TITLE_MAX } } : { value };
}

export function readPublicName(text) {
  const value = String(text ?? '').trim();
  return textLength(value) > PUBLIC_NAME_MAX ? { error: 'settings.publicNameLong' } : { value };
}

// A typed code must also be one the engine knows as a currency (three letters alone let "POR"
// in). Codes already stored are never checked again, so an old profile opens as it was.
export const ONLY_KNOWN_CURRENCIES = true;
let knownCurrencies;

/** The ISO 4217 codes the engine knows, or null where it cannot list them. */
function currencyList() {
  if (knownCurrencies === undefined) {
    try {
      knownCurrencies = typeof Intl.supportedValuesOf === 'function' ? new Set(Intl.supportedValuesOf('currency')) : null;
    } catch {
      knownCurrencies = null;
    }
  }
  return knownCurrencies;
}

/** A currency code as typed ("eur", " USD ") read as stored ("EUR"). */
export function readCurrency(text, { onlyKnown = ONLY_KNOWN_CURRENCIES } = {}) {
  const typed = String(text ?? '').trim();
  // Checked before upper-casing, which turns some letters outside A–Z into A–Z ("ß" to "SS").
  if (!isCurrencyShape(typed)) return { error: 'currency.invalid' };
  const value = typed.toUpperCase();
  const list = onlyKnown ? currencyList() : null;
  return list && !list.has(value) ? { error: 'currency.unknown', vars: { code: value } } : { value };
}

// Client names are one client however their letters are cased; accents tell names apart.
const clientNames = new Intl.Collator(undefined, { sensitivity: 'accent' });
export const sameClientName = (a, b) => clientNames.compare(String(a ?? ''), String(b ?? '')) === 0;

/** The client record going by a name (besides `except`), or null. */
export function clientByName(doc, name, except = null) {
  const clean = String(name ?? '').trim();
  return clientList(doc).find((k) => k !== except && sameClientName(k.name, clean)) || null;
}

// ---- currency ----------------------------------------------------------------------------

/** The currency of a commission's amounts; the profile's default when it names none. */
export function currencyOf(doc, c) {
  return (typeof c.currency === 'string' && c.currency) || doc.settings.currency || 'EUR';
}


// ---- the public queue page -------------------------------------------------------------

// Letters and digits no one confuses when reading a code aloud or off a screen (no 0/O, 1/I/L, 5/S, 8/B, 2/Z).
const CODE_CHARS = 'ACDEFGHJKMNPQRTUVWXY3479';
const CODE_RULE = /^[ACDEFGHJKMNPQRTUVWXY3479]{4}$/;

function newCode(taken) {
  const bytes = new Uint8Array(4);
  for (;;) {
    crypto.getRandomValues(bytes);
    const code = [...bytes].map((b) => CODE_CHARS[b % CODE_CHARS.length]).join('');
    if (!taken.has(code)) return code;
  }
}

export const clientList = (doc) => doc.clients.filter((k) => k && typeof k === 'object' && typeof k.name === 'string');

/** The client record of a commission: by its id, else by its name. */
export function clientRecordOf(doc, c) {
  const list = clientList(doc);
  return (c.clientId && list.find((k) => sameId(k.id, c.clientId))) || list.find((k) => k.name === String(c.client || '')) || null;
}

/** The code a client is shown by on the public queue page ('' when none was given yet). */
export function publicCodeOf(doc, c) {
  const rec = clientRecordOf(doc, c);
  return rec && CODE_RULE.test(rec.publicCode) ? rec.publicCode : '';
}

/** The name the user shows the public under; the name on invoices when none was set. */
export function publicName(doc) {
  const own = typeof doc.settings.publicName === 'string' ? doc.settings.publicName.trim() : '';
  const billing = doc.invoicing && typeof doc.invoicing.name === 'string' ? doc.invoicing.name.trim() : '';
  return own || billing;
}

/**
 * Gives every client a public code of its own, kept in the document so that it stays the same
 * from one export to the next; `fresh` replaces every code by a new one that none had before.
 * Returns whether anything changed.
 */
export function assignPublicCodes(doc, { fresh = false } = {}) {
  const list = clientList(doc);
  const taken = new Set(list.map((k) => k.publicCode).filter((x) => CODE_RULE.test(x)));
  const kept = new Set();
  let changed = false;
  for (const k of list) {
    if (!fresh && CODE_RULE.test(k.publicCode) && !kept.has(k.publicCode)) {
      kept.add(k.publicCode);
      continue;
    }
    k.publicCode = newCode(taken);
    taken.add(k.publicCode);
    kept.add(k.publicCode);
    changed = true;
  }
  return changed;
}

// ---- backup ------------------------------------------------------------------------------

export const BACKUP_FORMAT = 'tarvelle-backup';

export function makeBackup(doc, profile) {
  return { format: BACKUP_FORMAT, version: 1, exportedAt: Date.now(), profile, document: doc };
}

/**
 * Validates a backup text completely before anything is applied. Returns { doc } with a fresh
 * document, or { error, detail } naming the first problem found.
 */
export function readBackup(text) {
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    return { error: 'import.notJson' };
  }
  if (!data || typeof data !== 'object' || data.format !== BACKUP_FORMAT || !data.document || typeof data.document !== 'object' || Array.isArray(data.document)) {
    return { error: 'import.notBackup' };
  }
  const doc = data.document;
  if (!Array.isArray(doc.commissions)) return { error: 'import.damaged', detail: 'commissions' };
  if (doc.clients !== undefined && !Array.isArray(doc.clients)) return { error: 'import.damaged', detail: 'clients' };
  const ids = new Set();
  for (const [i, c] of doc.commissions.entries()) {
    const where = `commissions[${i}]`;
    if (!c || typeof c !== 'object' || Array.isArray(c)) return { error: 'import.damaged', detail: where };
    if (c.id === undefined || c.id === null || ids.has(String(c.id))) return { error: 'import.damaged', detail: `${where}.id` };
    ids.add(String(c.id));
    if (c.deadline !== undefined && c.deadline !== '' && c.deadline !== null && !isDate(c.deadline)) return { error: 'import.damaged', detail: `${where}.deadline` };
    if (c.sessions !== undefined && !Array.isArray(c.sessions)) return { error: 'import.damaged', detail: `${where}.sessions` };
    for (const [j, s] of (c.sessions || []).entries()) {
      if (!s || !Number.isInteger(s.start) || !Number.isInteger(s.end) || s.end < s.start) return { error: 'import.damaged', detail: `${where}.sessions[${j}]` };
    }
    if (c.payments !== undefined && !Array.isArray(c.payments)) return { error: 'import.damaged', detail: `${where}.payments` };
    for (const [j, p] of (c.payments || []).entries()) {
      if (!p || typeof p !== 'object' || !Number.isFinite(Number(p.amount))) return { error: 'import.damaged', detail: `${where}.payments[${j}]` };
    }
    if (c.price !== undefined && !Number.isFinite(Number(c.price))) return { error: 'import.damaged', detail: `${where}.price` };
  }
  return { doc: normalizeDocument(structuredClone(doc)), profile: data.profile };
}

export { localDate };
