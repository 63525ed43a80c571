// Work sessions read from a CSV file: the page's own sessions export, or a time tracker's
// export with start, end and duration columns. Reading makes a plan that changes nothing; the
// plan is shown to the user and applied only once confirmed.
import { commissions, sessionsOf, stageIds } from './model.js';
import { parseDate } from './i18n.js';

/** The rows of a CSV text: quoted cells, "" inside quotes, CRLF or LF, comma, semicolon or tab. */
export function parseCsv(text) {
  const s = String(text).replace(/^\ufeff/, '');
  const firstLine = s.slice(0, s.search(/\r?\n|$/));
  const counts = [',', ';', '\t'].map((d) => [d, firstLine.split(d).length]);
  const delimiter = counts.sort((a, b) => b[1] - a[1])[0][0];
  const rows = [];
  let row = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < s.length; i++) {
    const ch = s[i];
    if (quoted) {
      if (ch === '"') {
        if (s[i + 1] === '"') { cell += '"'; i++; } else quoted = false;
      } else cell += ch;
    } else if (ch === '"' && cell === '') {
      quoted = true;
    } else if (ch === delimiter) {
      row.push(cell);
      cell = '';
    } else if (ch === '\n' || ch === '\r') {
      if (ch === '\r' && s[i + 1] === '\n') i++;
      row.push(cell);
      rows.push(row);
      row = [];
      cell = '';
    } else cell += ch;
  }
  if (cell !== '' || row.length) {
    row.push(cell);
    rows.push(row);
  }
  // A cell our own exports protected from spreadsheet formulas reads as it was written.
  return rows.filter((r) => r.some((x) => x.trim() !== '')).map((r) => r.map((x) => (/^'[=+\-@\t\r]/.test(x) ? x.slice(1) : x)));
}

const TITLE_MAX = 200;
const norm = (h) => String(h).trim().toLowerCase().replace(/[\s_]+/g, ' ').replace(/\s*\(.*\)$/, '');
const key = (text) => String(text ?? '').normalize('NFC').trim().toLowerCase();

/** Where each needed value is in the header row; null when the file has no usable columns. */
export function columnsOf(header) {
  const names = header.map(norm);
  const find = (...options) => {
    for (const o of options) {
      const i = names.indexOf(o);
      if (i >= 0) return i;
    }
    return -1;
  };
  const cols = {
    id: find('commission id'),
    title: [find('commission', 'title'), find('project'), find('description', 'task')].filter((i) => i >= 0),
    note: find('description', 'note', 'notes'),
    client: find('client', 'customer'),
    stage: find('stage'),
    startMs: find('start ms'),
    endMs: find('end ms'),
    start: find('start local', 'start', 'start time', 'started'),
    startDate: find('start date'),
    startTime: find('start time'),
    end: find('end local', 'end', 'end time', 'stopped'),
    endDate: find('end date'),
    endTime: find('end time'),
    duration: find('duration'),
    minutes: find('minutes'),
    hours: find('hours', 'decimal duration'),
  };
  const hasStart = cols.startMs >= 0 || cols.start >= 0 || cols.startDate >= 0;
  const hasEnd = cols.endMs >= 0 || cols.end >= 0 || cols.endDate >= 0 || cols.duration >= 0 || cols.minutes >= 0 || cols.hours >= 0;
  return cols.title.length && hasStart && hasEnd ? cols : null;
}

/** A time of day as ms from midnight: "14:05", "14:05:30", "2:05 PM"; NaN for none. */
function timeOfDay(text) {
  const m = /^(\d{1,2})[:.](\d{2})(?:[:.](\d{2}))?\s*([ap]\.?m\.?)?$/i.exec(String(text).trim());
  if (!m) return NaN;
  let h = Number(m[1]);
  const [min, sec] = [Number(m[2]), Number(m[3] || 0)];
  if (m[4]) {
    if (h < 1 || h > 12) return NaN;
    h = (h % 12) + (/^p/i.test(m[4]) ? 12 : 0);
  }
  if (h > 23 || min > 59 || sec > 59) return NaN;
  return ((h * 60 + min) * 60 + sec) * 1000;
}

/** A local moment from a date (YYYY-MM-DD or the interface's order) and a time; NaN for none. */
export function moment(dateText, timeText) {
  const date = parseDate(String(dateText ?? '').trim());
  const time = timeOfDay(timeText);
  if (!date || !Number.isFinite(time)) return NaN;
  const [y, m, d] = date.split('-').map(Number);
  return new Date(y, m - 1, d).getTime() + time;
}

/** A moment written in one cell: "2026-03-05T10:00", "2026-03-05 10:00:00", "05/03/2026 10:00". */
function momentText(text) {
  const m = /^(\S+)[T\s]+(\S+(?:\s*[ap]\.?m\.?)?)$/i.exec(String(text ?? '').trim().replace(/(\d)Z$/, '$1'));
  return m ? moment(m[1], m[2]) : NaN;
}

/** A length: "1:30:00", "1:30" (hours and minutes), in ms; NaN for none. */
function lengthOf(text) {
  const m = /^(\d+):(\d{2})(?::(\d{2}))?$/.exec(String(text ?? '').trim());
  if (!m) return NaN;
  return ((Number(m[1]) * 60 + Number(m[2])) * 60 + Number(m[3] || 0)) * 1000;
}

function decimal(text) {
  const s = String(text ?? '').trim().replace(',', '.');
  return /^\d+(\.\d+)?$/.test(s) ? Number(s) : NaN;
}

/** One session of a row: { title, client, stage, start, end, id } or { error }. */
function readRow(cells, cols) {
  const at = (i) => (i >= 0 && i < cells.length ? String(cells[i]).trim() : '');
  const title = cols.title.map(at).find(Boolean) || '';
  const row = { title, client: at(cols.client), stage: at(cols.stage), id: at(cols.id), note: at(cols.note) };
  if (!title) return { ...row, error: 'csv.noTitle' };
  if (title.length > TITLE_MAX) return { ...row, error: 'csv.titleTooLong' };
  let start = cols.startMs >= 0 && /^\d+$/.test(at(cols.startMs)) ? Number(at(cols.startMs)) : NaN;
  if (!Number.isFinite(start) && cols.startDate >= 0) start = moment(at(cols.startDate), at(cols.startTime));
  if (!Number.isFinite(start) && cols.start >= 0) start = momentText(at(cols.start));
  if (!Number.isFinite(start)) return { ...row, error: 'csv.noStart' };
  let end = cols.endMs >= 0 && /^\d+$/.test(at(cols.endMs)) ? Number(at(cols.endMs)) : NaN;
  if (!Number.isFinite(end) && cols.endDate >= 0) end = moment(at(cols.endDate), at(cols.endTime));
  if (!Number.isFinite(end) && cols.end >= 0) end = momentText(at(cols.end));
  if (!Number.isFinite(end)) {
    const length = cols.duration >= 0 ? lengthOf(at(cols.duration))
      : cols.minutes >= 0 ? decimal(at(cols.minutes)) * 60000 : decimal(at(cols.hours)) * 3600000;
    if (Number.isFinite(length)) end = start + Math.round(length);
  }
  if (!Number.isFinite(end)) return { ...row, start, error: 'csv.noEnd' };
  if (end <= start) return { ...row, start, end, error: 'session.endBeforeStart' };
  return { ...row, start: Math.floor(start), end: Math.floor(end) };
}

/** The stage a row names (by id or by name in either language), else ''. */
function stageFor(doc, text, names) {
  const k = key(text);
  if (!k) return '';
  return stageIds(doc).find((id) => key(id) === k || names(id).some((n) => key(n) === k)) || '';
}

/** Intervals of the recorded work, sorted by start, with the largest end so far. */
function workIndex(doc) {
  const list = [];
  for (const c of commissions(doc)) for (const s of sessionsOf(c)) list.push([Number(s.start), Number(s.end)]);
  if (doc.running && typeof doc.running === 'object') list.push([Number(doc.running.start), Infinity]);
  list.sort((a, b) => a[0] - b[0]);
  const maxEnd = [];
  let hi = -Infinity;
  for (const [, e] of list) { hi = Math.max(hi, e); maxEnd.push(hi); }
  return { starts: list.map((x) => x[0]), maxEnd };
}

function overlaps(index, start, end) {
  // The last recorded interval that starts before this one ends.
  let lo = 0;
  let hi = index.starts.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (index.starts[mid] < end) lo = mid + 1; else hi = mid;
  }
  return lo > 0 && index.maxEnd[lo - 1] > start;
}

// The stage of a session whose stage is not known: never the commission's present one, which
// would count old work where it was not done.
export const UNKNOWN_STAGE = 'unknown';

/** A commission's sessions by start, made once per import. */
function startsOf(cache, c) {
  let list = cache.get(c);
  if (!list) {
    list = sessionsOf(c).filter((s) => Number.isFinite(Number(s.start))).map((s) => ({ start: Number(s.start), stage: s.stage })).sort((a, b) => a.start - b.start);
    cache.set(c, list);
  }
  return list;
}

/** The latest of a sorted list of sessions that starts before `start`, or null. */
function latestBefore(list, start) {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid].start < start) lo = mid + 1; else hi = mid;
  }
  return lo > 0 ? list[lo - 1] : null;
}

/**
 * The plan of an import: each row with what would happen to it. Rows are matched to a
 * commission by its id (the page's own export), else by title and client; a row with no match
 * makes a new commission. A session already recorded is left out, and so is one that overlaps
 * other work or ends in the future. `stageNames(id)` gives every name a stage goes by.
 * Returns { rows: [{ ...session, status, target, newKey }], add, toNew, created, error }.
 */
export function planImport(doc, text, { stageNames = () => [], now = Date.now() } = {}) {
  const table = parseCsv(text);
  const cols = table.length ? columnsOf(table[0]) : null;
  if (!cols) return { error: 'csv.notSessions', rows: [], add: 0, toNew: 0, created: [] };
  const byId = new Map();
  const byName = new Map();
  for (const c of commissions(doc)) {
    byId.set(String(c.id), c);
    const k = `${key(c.title)}\u0000${key(c.client)}`;
    const have = byName.get(k);
    // Of namesakes, open work before done work, then the newest.
    const better = !have || (c.done !== true) > (have.done !== true)
      || ((c.done !== true) === (have.done !== true) && (Number(c.createdAt) || 0) > (Number(have.createdAt) || 0));
    if (better) byName.set(k, c);
  }
  const index = workIndex(doc);
  const rows = table.slice(1).map((cells, n) => ({ line: n + 2, ...readRow(cells, cols) }));
  const order = rows.filter((r) => !r.error).sort((a, b) => a.start - b.start);
  let acceptedEnd = -Infinity;
  const created = new Map();
  const ids = stageIds(doc);
  const sorted = new Map();
  const taken = new Map(); // the last session this import gives each commission (or new one), in time order
  for (const r of order) {
    const named = `${key(r.title)}\u0000${key(r.client)}`;
    const target = (r.id && byId.get(r.id) && key(byId.get(r.id).title) === key(r.title) ? byId.get(r.id) : null) || byName.get(named) || null;
    r.stage = stageFor(doc, r.stage, stageNames);
    if (!r.stage) {
      // Unnamed, a session is of the stage the commission's latest earlier session was in.
      const before = [target ? latestBefore(startsOf(sorted, target), r.start) : null, taken.get(target || named)]
        .filter(Boolean).sort((a, b) => b.start - a.start)[0];
      r.stage = before && ids.includes(before.stage) ? before.stage : UNKNOWN_STAGE;
    }
    if (r.note === r.title) r.note = '';
    if (target && sessionsOf(target).some((s) => Number(s.start) === r.start && Number(s.end) === r.end)) r.status = 'duplicate';
    else if (r.end > now + 60000) r.status = 'future';
    else if (overlaps(index, r.start, r.end) || r.start < acceptedEnd) r.status = 'overlap';
    else {
      r.status = target ? 'add' : 'new';
      r.target = target;
      if (!target) {
        r.newKey = named;
        if (!created.has(named)) created.set(named, { title: r.title, client: r.client });
      }
      acceptedEnd = Math.max(acceptedEnd, r.end);
      taken.set(target || named, { start: r.start, stage: r.stage });
    }
  }
  for (const r of rows) if (r.error) r.status = 'error';
  return {
    rows,
    add: rows.filter((r) => r.status === 'add' || r.status === 'new').length,
    toNew: rows.filter((r) => r.status === 'new').length,
    created: [...created.values()],
    error: '',
  };
}

/**
 * Applies a confirmed plan: new commissions are made with `make({ title, client })`, sessions
 * are added in time order. Returns the commissions that changed.
 */
export function applyImport(doc, plan, make) {
  const made = new Map();
  const touched = new Set();
  for (const r of plan.rows) {
    if (r.status !== 'add' && r.status !== 'new') continue;
    let c = r.target;
    if (!c) {
      c = made.get(r.newKey);
      if (!c) {
        c = make({ title: r.title, client: r.client });
        made.set(r.newKey, c);
      }
    }
    if (!Array.isArray(c.sessions)) c.sessions = [];
    const session = { start: r.start, end: r.end, stage: r.stage || UNKNOWN_STAGE };
    if (r.note) session.note = r.note;
    c.sessions.push(session);
    touched.add(c);
  }
  for (const c of touched) c.sessions.sort((a, b) => Number(a.start) - Number(b.start));
  return [...touched];
}
