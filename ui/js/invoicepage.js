// The printable page of an invoice, a receipt or a rectifying document, made from what was
// kept with its number (invoices.js), so the same number always gives the same page.
import { escapeHtml, isDate, money } from './util.js';
import { getLang, mediumDate, t, typeName } from './i18n.js';
import { taxLines } from './invoices.js';
import './moneytexts.js';

const esc = escapeHtml;
const taxId = (id) => (typeof id === 'string' && id.trim() ? `<div class="muted tax-id">${esc(t('doc.taxId'))}: ${esc(id.trim())}</div>` : '');
const lines = (text) => esc(text).replace(/\r?\n/g, '<br>');

// No paper size of its own: the print dialog's A4 or Letter both fit, nothing cut at the edges.
const STYLE = `@page{margin:16mm}
body{margin:0;font:14px/1.5 system-ui,-apple-system,"Segoe UI","Noto Sans","DejaVu Sans",sans-serif;color:#1d1a16;background:#fff}
main{max-width:760px;margin:0 auto;padding:32px 24px}
header{display:flex;justify-content:space-between;gap:24px;align-items:flex-start;margin-bottom:28px}
h1{margin:0 0 4px;font-size:28px;letter-spacing:.02em}h2{font-size:15px;margin:24px 0 6px}
.from .name{font-weight:700;font-size:17px}.muted,.period{color:#5c554b}.meta{text-align:right}
.meta dl{margin:0;display:grid;grid-template-columns:auto auto;gap:2px 12px}.meta dt{color:#5c554b}.meta dd{margin:0;font-weight:600}
.rectifies{font-weight:700;margin:0 0 12px}
table{width:100%;border-collapse:collapse}th,td{text-align:left;padding:7px 8px;border-bottom:1px solid #d9d3c7;vertical-align:top}
thead th{font-size:12px;text-transform:uppercase;letter-spacing:.04em;color:#5c554b}.num{text-align:right;white-space:nowrap;font-variant-numeric:tabular-nums}
.summary{width:auto;margin:16px 0 0 auto;min-width:280px}.summary th{font-weight:400}.summary .due th,.summary .due td{font-weight:700;border-top:2px solid #1d1a16}
tr{break-inside:avoid}.summary{break-inside:avoid}
.note{margin-top:28px;white-space:normal;color:#5c554b}
@media print{main{padding:0}a{color:inherit}}`;

/**
 * The page of an issued document: `entry` is its record ({ number, kind, date, snapshot, and
 * `rectifies` for a rectifying one, whose amounts are those it cancels, with the sign turned}).
 */
export function documentPage(entry) {
  const rectifiedDate = entry.rectifiesDate;
  const lang = getLang();
  const { kind, number, date } = entry;
  const snap = entry.snapshot;
  const credit = Boolean(entry.rectifies);
  const sign = credit ? -1 : 1;
  const fmt = (c, cur) => esc(money((sign * c) / 100, cur, lang));
  const day = (d) => (isDate(d) ? esc(mediumDate(d)) : '—');
  const sums = new Map();
  for (const x of snap.items) {
    const s = sums.get(x.currency) || { price: 0, paid: 0, listed: 0 };
    s.price += x.price;
    s.paid += x.paid;
    sums.set(x.currency, s);
  }
  for (const p of snap.payments) {
    const s = sums.get(p.currency);
    if (s) s.listed += p.amount;
  }
  const title = credit ? t(`doc.rectifying.${kind}`) : t(`doc.${kind}`);
  const itemRows = snap.items.map((x) => `<tr><td>${esc(x.title || t('commission.untitled'))}</td><td>${esc(typeName(x.type))}</td><td>${x.delivered ? day(x.delivered) : esc(t('doc.inProgress'))}</td>`
    + `<td class="num">${fmt(x.price, x.currency)}</td></tr>`).join('\n');
  const paymentRows = snap.payments.map((p) => `<tr><td>${day(p.date)}</td><td>${esc(p.title || t('commission.untitled'))}</td>`
    + `<td>${esc(p.kind === 'deposit' ? t('detail.deposit') : t('detail.instalment'))}</td><td class="num">${esc(money(p.amount / 100, p.currency, lang))}</td></tr>`).join('\n');
  const taxed = (s, cur) => taxLines(s.price, snap.taxes, cur);
  const pct = (rate) => new Intl.NumberFormat(lang === 'es' ? 'es-ES' : 'en-GB', { maximumFractionDigits: 3 }).format(rate);
  const taxRows = (s, cur) => {
    const { lines: list } = taxed(s, cur);
    if (!list.length) return '';
    return `<tr><th scope="row">${esc(t('doc.base'))}</th><td class="num">${fmt(s.price, cur)}</td></tr>`
      + list.map((x) => `<tr class="tax"><th scope="row">${esc(t(x.mode === 'add' ? 'doc.taxAdded' : 'doc.taxWithheld', { name: x.name, rate: pct(x.rate) }))}</th>`
        + `<td class="num">${fmt(x.mode === 'add' ? x.amount : -x.amount, cur)}</td></tr>`).join('');
  };
  const toPay = (s, cur) => taxed(s, cur).total;
  const totalLabel = esc(t(snap.taxes && snap.taxes.length ? 'doc.totalToPay' : 'doc.total'));
  let summary;
  if (credit) {
    summary = [...sums].map(([cur, s]) => (kind === 'receipt' ? `<tr class="due"><th scope="row">${esc(t('doc.total'))}</th><td class="num">${fmt(s.listed, cur)}</td></tr>`
      : `${taxRows(s, cur)}<tr class="due"><th scope="row">${totalLabel}</th><td class="num">${fmt(toPay(s, cur), cur)}</td></tr>`)).join('\n');
  } else if (kind === 'receipt') {
    summary = [...sums].map(([cur, s]) => `<tr><th scope="row">${esc(t('doc.received'))}</th><td class="num">${fmt(s.listed, cur)}</td></tr>`
      + `<tr><th scope="row">${esc(t('doc.stillOwed'))}</th><td class="num">${fmt(Math.max(0, s.price - s.paid), cur)}</td></tr>`).join('\n');
  } else {
    summary = [...sums].map(([cur, s]) => `${taxRows(s, cur)}<tr><th scope="row">${totalLabel}</th><td class="num">${fmt(toPay(s, cur), cur)}</td></tr>`
      + `<tr><th scope="row">${esc(t('doc.paid'))}</th><td class="num">${fmt(s.paid, cur)}</td></tr>`
      + `<tr class="due"><th scope="row">${esc(t('doc.balance'))}</th><td class="num">${fmt(toPay(s, cur) - s.paid, cur)}</td></tr>`).join('\n');
  }
  const period = snap.from ? `<p class="period">${esc(t('doc.period', { from: mediumDate(snap.from), to: mediumDate(snap.to) }))}</p>` : '';
  const rectifies = credit ? `<p class="rectifies" data-rectifies="${esc(entry.rectifies)}">${esc(t(`doc.rectifies.${kind}`, { number: entry.rectifies }))}</p>`
    + (isDate(rectifiedDate) ? `<p class="muted">${esc(t('doc.cancelsWhole', { date: mediumDate(rectifiedDate) }))}</p>` : '') : '';
  // A rectifying document cancels what was billed; the payments stay as they were received.
  const payments = credit ? '' : `<section><h2>${esc(t('doc.payments'))}</h2>${snap.payments.length ? `<table><thead><tr><th>${esc(t('col.date'))}</th><th>${esc(t('doc.description'))}</th><th>${esc(t('col.kind'))}</th><th class="num">${esc(t('col.amount'))}</th></tr></thead>
<tbody>
${paymentRows}
</tbody></table>` : `<p class="muted">${esc(t('detail.noPayments'))}</p>`}</section>`;
  return `<!doctype html>
<html lang="${lang}"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>${esc(`${title} ${number}`)}</title>
<style>
${STYLE}
</style></head><body><main>
<header><div class="from"><div class="name">${esc(snap.issuer.name)}</div><div class="muted">${lines(snap.issuer.contact)}</div>${taxId(snap.issuer.taxId)}</div>
<div class="meta"><h1>${esc(title)}</h1><dl><dt>${esc(t('doc.number'))}</dt><dd>${esc(number)}</dd><dt>${esc(t('doc.date'))}</dt><dd>${day(date)}</dd>${!credit && isDate(snap.due) ? `<dt>${esc(t('doc.due'))}</dt><dd>${day(snap.due)}</dd>` : ''}</dl></div></header>
${rectifies}
<section><h2>${esc(t(kind === 'receipt' ? 'doc.receivedFrom' : 'doc.billTo'))}</h2><div class="name">${esc(snap.client.name || t('report.noClient'))}</div><div class="muted">${lines(snap.client.contact)}</div>${taxId(snap.client.taxId)}${period}</section>
<section><h2>${esc(t('doc.items'))}</h2><table><thead><tr><th>${esc(t('doc.description'))}</th><th>${esc(t('col.type'))}</th><th>${esc(t('doc.delivered'))}</th><th class="num">${esc(t('col.price'))}</th></tr></thead>
<tbody>
${itemRows}
</tbody></table></section>
${payments}
<table class="summary"><tbody>
${summary}
</tbody></table>
${snap.issuer.note ? `<p class="note">${lines(snap.issuer.note)}</p>` : ''}
</main></body></html>
`;
}
