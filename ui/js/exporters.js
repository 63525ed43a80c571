// Files the user takes away: CSV tables, the full backup and the public queue page.
import { escapeHtml, isDate, localDate, localDateTime, today } from './util.js';
import { balanceCents, byDeadline, commissions, makeBackup, openCommissions, paidCents, sessionsOf, stageOf, workedMs } from './model.js';
import { getLang, longDate, stageName, t, typeName } from './i18n.js';
import { exportValue, fieldsOf, valueOf } from './fields.js';

function csvCell(value) {
  const s = String(value ?? '');
  return /[",\r\n;]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s;
}

export function toCsv(rows) {
  // A byte-order mark makes spreadsheet programs read the file as UTF-8.
  return `\ufeff${rows.map((r) => r.map(csvCell).join(',')).join('\r\n')}\r\n`;
}

export function sessionsCsv(doc) {
  const rows = [['commission_id', 'commission', 'client', 'stage', 'start_local', 'end_local', 'start_ms', 'end_ms', 'minutes']];
  for (const c of commissions(doc)) {
    for (const s of sessionsOf(c)) {
      rows.push([c.id, c.title || '', c.client || '', stageName(doc, s.stage || stageOf(doc, c)), localDateTime(s.start), localDateTime(s.end), s.start, s.end, Math.round((s.end - s.start) / 60000)]);
    }
  }
  return toCsv(rows);
}

export function commissionsCsv(doc) {
  // The profile's custom fields follow, one column each, headed by their names.
  const own = fieldsOf(doc);
  const rows = [['id', 'title', 'client', 'type', 'stage', 'deadline', 'done', 'price', 'currency', 'paid', 'balance', 'hours', 'estimate_hours', 'revisions_used', 'revisions_included', 'tags', ...own.map((f) => f.name)]];
  for (const c of commissions(doc)) {
    rows.push([c.id, c.title || '', c.client || '', typeName(c.type), stageName(doc, stageOf(doc, c)), c.deadline || '', c.done === true ? 'yes' : 'no',
      (Number(c.price) || 0).toFixed(2), c.currency || '', (paidCents(c) / 100).toFixed(2), (balanceCents(c) / 100).toFixed(2), (workedMs(c) / 3600000).toFixed(2),
      Number(c.estimateHours) || 0, Array.isArray(c.revisions) ? c.revisions.length : 0, Number(c.revisionsIncluded) || 0, Array.isArray(c.tags) ? c.tags.join(' ') : '',
      ...own.map((f) => exportValue(f, valueOf(c, f.id)))]);
  }
  return toCsv(rows);
}

export function backupJson(doc, profile) {
  return JSON.stringify(makeBackup(doc, profile), null, 2);
}

/**
 * A standalone page listing the open queue. Client names are replaced by aliases ("Client 1")
 * unless the user chose to show them; nothing else private (prices, notes) is included.
 */
export function queuePage(doc, { names = false, deadlines = true, profileName = '' } = {}) {
  const aliases = new Map();
  const alias = (name) => {
    const key = String(name || '');
    if (!aliases.has(key)) aliases.set(key, t('queue.alias', { n: aliases.size + 1 }));
    return aliases.get(key);
  };
  const open = openCommissions(doc).sort(byDeadline);
  const lang = getLang();
  const rows = open.map((c, i) => `<tr><td>${i + 1}</td><td>${escapeHtml(names ? c.client || '' : alias(c.client))}</td><td>${escapeHtml(typeName(c.type))}</td>`
    + `<td>${escapeHtml(stageName(doc, stageOf(doc, c)))}</td>${deadlines ? `<td>${isDate(c.deadline) ? escapeHtml(longDate(c.deadline)) : '—'}</td>` : ''}</tr>`).join('\n');
  const title = profileName ? `${t('queue.title')} · ${profileName}` : t('queue.title');
  return `<!doctype html>
<html lang="${lang}"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)}</title>
<style>
body{margin:0;font:16px/1.5 system-ui,sans-serif;background:#14110c;color:#f3eee4}
main{max-width:760px;margin:0 auto;padding:32px 20px}h1{margin:0 0 4px;color:#f6d743}p{color:#cfc6b4;margin:0 0 24px}
table{width:100%;border-collapse:collapse}th,td{text-align:left;padding:10px 8px;border-bottom:1px solid #3a3327}th{color:#cfc6b4;font-weight:600}
</style></head><body><main>
<h1>${escapeHtml(title)}</h1>
<p>${escapeHtml(t('queue.open', { count: open.length }))} · ${escapeHtml(t('queue.updated', { date: longDate(today()) }))}</p>
<table><thead><tr><th>${escapeHtml(t('queue.position'))}</th><th>${escapeHtml(t('col.client'))}</th><th>${escapeHtml(t('col.type'))}</th><th>${escapeHtml(t('col.stage'))}</th>${deadlines ? `<th>${escapeHtml(t('col.deadline'))}</th>` : ''}</tr></thead>
<tbody>
${rows}
</tbody></table>
</main></body></html>
`;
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

