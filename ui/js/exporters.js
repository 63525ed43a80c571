// Files the user takes away: CSV tables, the full backup and the public queue page.
import { escapeHtml, isDate, localDate, localDateTime, today } from './util.js';
import {
  balanceCents, byDeadline, commissions, currencyOf, deadlineState, makeBackup, openCommissions, paidCents, publicCodeOf, publicName, sessionsOf, stageOf, workedMs,
} from './model.js';
import { getLang, inLang, longDate, stageName, t, typeName } from './i18n.js';
import { exportValue, fieldsOf, valueOf } from './fields.js';

// A spreadsheet runs a cell that begins with one of these as a formula; such a cell is written
// with an apostrophe before it, the usual sign for "this is text". Plain numbers in a numeric
// column stay numbers.
const FORMULA_START = /^[=+\-@\t\r]/;
const PLAIN_NUMBER = /^-?\d+(\.\d+)?$/;

function csvCell(value, numeric) {
  let s = String(value ?? '');
  const number = typeof value === 'number' || (numeric && PLAIN_NUMBER.test(s));
  if (!number && FORMULA_START.test(s)) s = `'${s}`;
  return /[",\r\n;]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s;
}

/** CSV text of rows; `numeric` lists the columns (by index) that hold numbers. */
export function toCsv(rows, { numeric = [] } = {}) {
  const numbers = new Set(numeric);
  // A byte-order mark makes spreadsheet programs read the file as UTF-8.
  return `\ufeff${rows.map((r, n) => r.map((cell, i) => csvCell(cell, n > 0 && numbers.has(i))).join(',')).join('\r\n')}\r\n`;
}

export function sessionsCsv(doc) {
  const rows = [['commission_id', 'commission', 'client', 'stage', 'start_local', 'end_local', 'start_ms', 'end_ms', 'minutes']];
  for (const c of commissions(doc)) {
    for (const s of sessionsOf(c)) {
      rows.push([c.id, c.title || '', c.client || '', stageName(doc, s.stage || stageOf(doc, c)), localDateTime(s.start), localDateTime(s.end), s.start, s.end, Math.round((s.end - s.start) / 60000)]);
    }
  }
  return toCsv(rows, { numeric: [6, 7, 8] });
}

export function commissionsCsv(doc) {
  // The profile's custom fields follow, one column each, headed by their names.
  const own = fieldsOf(doc);
  const rows = [['id', 'title', 'client', 'type', 'stage', 'deadline', 'done', 'price', 'currency', 'paid', 'balance', 'hours', 'estimate_hours', 'revisions_used', 'revisions_included', 'tags', ...own.map((f) => f.name)]];
  for (const c of commissions(doc)) {
    rows.push([c.id, c.title || '', c.client || '', typeName(c.type), stageName(doc, stageOf(doc, c)), c.deadline || '', c.done === true ? 'yes' : 'no',
      (Number(c.price) || 0).toFixed(2), currencyOf(doc, c), (paidCents(c) / 100).toFixed(2), (balanceCents(c) / 100).toFixed(2), (workedMs(c) / 3600000).toFixed(2),
      Number(c.estimateHours) || 0, Array.isArray(c.revisions) ? c.revisions.length : 0, Number(c.revisionsIncluded) || 0, Array.isArray(c.tags) ? c.tags.join(' ') : '',
      ...own.map((f) => exportValue(f, valueOf(c, f.id)))]);
  }
  return toCsv(rows, { numeric: [7, 9, 10, 11, 12, 13, 14, ...own.flatMap((f, i) => (f.kind === 'number' ? [16 + i] : []))] });
}

export function backupJson(doc, profile) {
  return JSON.stringify(makeBackup(doc, profile), null, 2);
}

// The public page in either scheme; the colours keep text readable at 4.5:1 or better.
const QUEUE_THEMES = {
  dark: { bg: '#14110c', fg: '#f3eee4', muted: '#cfc6b4', accent: '#f6d743', line: '#3a3327', late: '#ff8a7a' },
  light: { bg: '#fbf8f2', fg: '#1d1a16', muted: '#5a5247', accent: '#8a5a00', line: '#ddd4c4', late: '#b42318' },
};

/**
 * A standalone page of the open queue for clients to see where their work stands. Each client
 * appears by their stable public code unless the user chose to show names; no price, note or
 * other private detail is included. Written in the language chosen for it.
 */
export function queuePage(doc, { names = false, deadlines = true, theme = 'dark', lang = getLang() } = {}) {
  return inLang(lang === 'en' ? 'en' : 'es', () => {
    const todayText = today();
    const open = openCommissions(doc).sort(byDeadline);
    const colours = QUEUE_THEMES[theme] || QUEUE_THEMES.dark;
    const name = publicName(doc);
    const slots = Math.max(0, Math.floor(Number(doc.settings.slots) || 0));
    const free = Math.max(0, slots - open.length);
    const taking = doc.settings.openForCommissions !== false;
    const who = (c) => {
      if (names) return c.client || '—';
      const code = publicCodeOf(doc, c);
      return code ? t('queue.alias', { code }) : '—';
    };
    const rows = open.map((c, i) => {
      const late = deadlineState(c, todayText) === 'late';
      const when = isDate(c.deadline) ? escapeHtml(longDate(c.deadline)) : '—';
      return `<tr${late ? ' class="late"' : ''}><td>${i + 1}</td><td>${escapeHtml(who(c))}</td><td>${escapeHtml(typeName(c.type))}</td>`
        + `<td>${escapeHtml(stageName(doc, stageOf(doc, c)))}</td>${deadlines ? `<td>${when}</td>` : ''}<td>${late ? `<span class="mark">${escapeHtml(t('queue.late'))}</span>` : ''}</td></tr>`;
    }).join('\n');
    const title = name ? `${t('queue.title')} · ${name}` : t('queue.title');
    const status = taking ? `${t('queue.openYes')} · ${t('queue.free', { count: free })}` : t('queue.openNo');
    return `<!doctype html>
<html lang="${getLang()}"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="${theme === 'light' ? 'light' : 'dark'}">
<title>${escapeHtml(title)}</title>
<style>
body{margin:0;font:16px/1.5 system-ui,sans-serif;background:${colours.bg};color:${colours.fg}}
main{max-width:760px;margin:0 auto;padding:32px 20px}h1{margin:0 0 4px;color:${colours.accent}}p{color:${colours.muted};margin:0 0 12px}
.status{font-weight:600;color:${colours.fg};margin-bottom:24px}
table{width:100%;border-collapse:collapse}th,td{text-align:left;padding:10px 8px;border-bottom:1px solid ${colours.line}}th{color:${colours.muted};font-weight:600}
tr.late td:first-child{box-shadow:inset 4px 0 ${colours.late}}.mark{color:${colours.late};border:1px solid ${colours.late};border-radius:999px;padding:1px 8px;font-size:.85em;font-weight:700;white-space:nowrap}
footer{margin-top:24px;font-size:.9em;color:${colours.muted}}
</style></head><body><main>
<h1>${escapeHtml(title)}</h1>
<p class="status">${escapeHtml(t('queue.openLabel'))}: ${escapeHtml(status)}</p>
<p>${escapeHtml(t('queue.open', { count: open.length }))} · ${escapeHtml(t('queue.updated', { date: longDate(todayText) }))}</p>
<table><thead><tr><th>${escapeHtml(t('queue.position'))}</th><th>${escapeHtml(t('col.client'))}</th><th>${escapeHtml(t('col.type'))}</th><th>${escapeHtml(t('col.stage'))}</th>${deadlines ? `<th>${escapeHtml(t('col.deadline'))}</th>` : ''}<th><span hidden>${escapeHtml(t('queue.status'))}</span></th></tr></thead>
<tbody>
${rows}
</tbody></table>
${names ? '' : `<footer>${escapeHtml(t('queue.codesHint'))}</footer>`}
</main></body></html>
`;
  });
}

export function download(name, text, type) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 30000);
}

export function fileStamp() {
  return localDate(Date.now());
}

