// Invoices and receipts made from the recorded payments: standalone printable pages, numbered
// from sequences kept in the profile document. Issuing the same invoice again (the same
// commission, or the same client and period) keeps its number and date, so numbers have no gaps.
import { cents, escapeHtml, isDate, money } from './util.js';
import { commissions, currencyOf, paymentsOf } from './model.js';
import { getLang, mediumDate, t, typeName } from './i18n.js';
import { deliveredOn } from './reports.js';

/** The invoicing settings of a document, with their defaults (nothing is written). */
export function invoicing(doc) {
  const v = doc.invoicing && typeof doc.invoicing === 'object' && !Array.isArray(doc.invoicing) ? doc.invoicing : {};
  const count = (n) => (Number.isInteger(n) && n >= 1 ? n : 1);
  return {
    name: typeof v.name === 'string' ? v.name : '',
    contact: typeof v.contact === 'string' ? v.contact : '',
    note: typeof v.note === 'string' ? v.note : '',
    prefix: typeof v.prefix === 'string' ? v.prefix : '',
    next: count(v.next),
    receiptNext: count(v.receiptNext),
    issued: Array.isArray(v.issued) ? v.issued.filter((x) => x && typeof x === 'object' && typeof x.number === 'string') : [],
  };
}

/** The document's invoicing record, made when missing; members of other versions are kept. */
export function invoicingRecord(doc) {
  if (!doc.invoicing || typeof doc.invoicing !== 'object' || Array.isArray(doc.invoicing)) {
    if (doc.invoicing !== undefined && doc.invoicing !== null) doc.invoicingUnreadable = doc.invoicing;
    doc.invoicing = {};
  }
  const clean = invoicing(doc);
  for (const key of ['next', 'receiptNext']) doc.invoicing[key] = clean[key];
  if (!Array.isArray(doc.invoicing.issued)) doc.invoicing.issued = [];
  return doc.invoicing;
}

const numberText = (kind, prefix, n) => `${kind === 'receipt' ? 'R' : ''}${prefix}${String(n).padStart(4, '0')}`;

/** The scope of a document: one commission, or a client over a period. */
export const scopeOf = ({ commission, client, from, to }) => (commission ? `c:${commission.id}` : `k:${client}|${from}|${to}`);

/** The number and date of a scope already issued, or null. */
export function issuedFor(doc, kind, scope) {
  return invoicing(doc).issued.find((x) => x.kind === kind && x.scope === scope) || null;
}

/**
 * Gives a document its number: the one it was issued with before, or the next of its kind's
 * sequence (skipping numbers already used, should the user have set the counter back).
 * Returns { number, date, fresh }.
 */
export function issue(doc, kind, scope, todayText) {
  const before = issuedFor(doc, kind, scope);
  if (before) return { number: before.number, date: isDate(before.date) ? before.date : todayText, fresh: false };
  const rec = invoicingRecord(doc);
  const key = kind === 'receipt' ? 'receiptNext' : 'next';
  const used = new Set(rec.issued.map((x) => x && x.number));
  const prefix = typeof rec.prefix === 'string' ? rec.prefix : '';
  let n = rec[key];
  while (used.has(numberText(kind, prefix, n))) n += 1;
  const number = numberText(kind, prefix, n);
  rec[key] = n + 1;
  rec.issued.push({ number, kind, scope, date: todayText, at: Date.now() });
  return { number, date: todayText, fresh: true };
}

/** The commissions of a client (by record or by name) that a period's document covers. */
export function clientCommissions(doc, client, from, to, kind) {
  return commissions(doc).filter((c) => {
    if (!((client.id && c.clientId === client.id) || String(c.client || '') === client.name)) return false;
    const paid = paymentsOf(c).some((p) => isDate(p.date) && p.date >= from && p.date <= to);
    if (kind === 'receipt') return paid;
    const delivered = deliveredOn(c);
    return paid || (delivered && delivered >= from && delivered <= to);
  });
}

/** A file name made of the number: letters, digits, "-" and "_" only. */
export function fileNameFor(kind, number) {
  return `${kind}-${String(number).replace(/[^A-Za-z0-9_-]+/g, '_') || 'document'}.html`;
}

const esc = escapeHtml;
const lines = (text) => esc(text).replace(/\r?\n/g, '<br>');

/**
 * The page of an invoice or receipt. `items`: the commissions; `payments` are those of the
 * items (a receipt for a period lists only the period's); totals and balance per currency.
 */
export function documentPage(doc, { kind, number, date, items, client, from = '', to = '' }) {
  const lang = getLang();
  const inv = invoicing(doc);
  const fmt = (c, cur) => esc(money(c / 100, cur, lang));
  const inPeriod = (p) => !from || (isDate(p.date) && p.date >= from && p.date <= to);
  const payments = [];
  const sums = new Map();
  for (const c of items) {
    const cur = currencyOf(doc, c);
    const s = sums.get(cur) || { price: 0, paid: 0, listed: 0 };
    s.price += cents(c.price);
    for (const p of paymentsOf(c)) {
      s.paid += cents(p.amount);
      if (kind === 'receipt' && !inPeriod(p)) continue;
      s.listed += cents(p.amount);
      payments.push({ p, c, cur });
    }
    sums.set(cur, s);
  }
  payments.sort((a, b) => String(a.p.date || '').localeCompare(String(b.p.date || '')));
  const day = (d) => (isDate(d) ? esc(mediumDate(d)) : '—');
  const title = t(`doc.${kind}`);
  const itemRows = items.map((c) => {
    const delivered = deliveredOn(c);
    return `<tr><td>${esc(c.title || t('commission.untitled'))}</td><td>${esc(typeName(c.type))}</td><td>${delivered ? day(delivered) : esc(t('doc.inProgress'))}</td>`
      + `<td class="num">${fmt(cents(c.price), currencyOf(doc, c))}</td></tr>`;
  }).join('\n');
  const paymentRows = payments.map(({ p, c, cur }) => `<tr><td>${day(p.date)}</td><td>${esc(c.title || t('commission.untitled'))}</td>`
    + `<td>${esc(p.kind === 'deposit' ? t('detail.deposit') : t('detail.instalment'))}</td><td class="num">${fmt(cents(p.amount), cur)}</td></tr>`).join('\n');
  const summary = [...sums].map(([cur, s]) => (kind === 'receipt'
    ? `<tr><th scope="row">${esc(t('doc.received'))}</th><td class="num">${fmt(s.listed, cur)}</td></tr>`
      + `<tr><th scope="row">${esc(t('doc.stillOwed'))}</th><td class="num">${fmt(Math.max(0, s.price - s.paid), cur)}</td></tr>`
    : `<tr><th scope="row">${esc(t('doc.total'))}</th><td class="num">${fmt(s.price, cur)}</td></tr>`
      + `<tr><th scope="row">${esc(t('doc.paid'))}</th><td class="num">${fmt(s.paid, cur)}</td></tr>`
      + `<tr class="due"><th scope="row">${esc(t('doc.balance'))}</th><td class="num">${fmt(s.price - s.paid, cur)}</td></tr>`)).join('\n');
  const period = from ? `<p class="period">${esc(t('doc.period', { from: mediumDate(from), to: mediumDate(to) }))}</p>` : '';
  return `<!doctype html>
<html lang="${lang}"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>${esc(`${title} ${number}`)}</title>
<style>
@page{size:A4;margin:16mm}
body{margin:0;font:14px/1.5 system-ui,-apple-system,"Segoe UI","Noto Sans","DejaVu Sans",sans-serif;color:#1d1a16;background:#fff}
main{max-width:760px;margin:0 auto;padding:32px 24px}
header{display:flex;justify-content:space-between;gap:24px;align-items:flex-start;margin-bottom:28px}
h1{margin:0 0 4px;font-size:28px;letter-spacing:.02em}h2{font-size:15px;margin:24px 0 6px}
.from .name{font-weight:700;font-size:17px}.muted,.period{color:#5c554b}.meta{text-align:right}
.meta dl{margin:0;display:grid;grid-template-columns:auto auto;gap:2px 12px}.meta dt{color:#5c554b}.meta dd{margin:0;font-weight:600}
table{width:100%;border-collapse:collapse}th,td{text-align:left;padding:7px 8px;border-bottom:1px solid #d9d3c7;vertical-align:top}
thead th{font-size:12px;text-transform:uppercase;letter-spacing:.04em;color:#5c554b}.num{text-align:right;white-space:nowrap;font-variant-numeric:tabular-nums}
.summary{width:auto;margin:16px 0 0 auto;min-width:280px}.summary th{font-weight:400}.summary .due th,.summary .due td{font-weight:700;border-top:2px solid #1d1a16}
.note{margin-top:28px;white-space:normal;color:#5c554b}
@media print{main{padding:0}a{color:inherit}}
</style></head><body><main>
<header><div class="from"><div class="name">${esc(inv.name)}</div><div class="muted">${lines(inv.contact)}</div></div>
<div class="meta"><h1>${esc(title)}</h1><dl><dt>${esc(t('doc.number'))}</dt><dd>${esc(number)}</dd><dt>${esc(t('doc.date'))}</dt><dd>${day(date)}</dd></dl></div></header>
<section><h2>${esc(t(kind === 'receipt' ? 'doc.receivedFrom' : 'doc.billTo'))}</h2><div class="name">${esc(client.name || t('report.noClient'))}</div><div class="muted">${lines(client.contact || '')}</div>${period}</section>
<section><h2>${esc(t('doc.items'))}</h2><table><thead><tr><th>${esc(t('doc.description'))}</th><th>${esc(t('col.type'))}</th><th>${esc(t('doc.delivered'))}</th><th class="num">${esc(t('col.price'))}</th></tr></thead>
<tbody>
${itemRows}
</tbody></table></section>
<section><h2>${esc(t('doc.payments'))}</h2>${payments.length ? `<table><thead><tr><th>${esc(t('col.date'))}</th><th>${esc(t('doc.description'))}</th><th>${esc(t('col.kind'))}</th><th class="num">${esc(t('col.amount'))}</th></tr></thead>
<tbody>
${paymentRows}
</tbody></table>` : `<p class="muted">${esc(t('detail.noPayments'))}</p>`}</section>
<table class="summary"><tbody>
${summary}
</tbody></table>
${inv.note ? `<p class="note">${lines(inv.note)}</p>` : ''}
</main></body></html>
`;
}
