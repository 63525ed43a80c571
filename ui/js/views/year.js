// Reports, the year at a glance: a table of the months, the year's totals, the busiest clients
// and types, and the same table as CSV.
import { html } from '../util.js';
import { currencyDigits, money } from '../money.js';
import { compareNames, getLang, hoursNumber, t, typeName } from '../i18n.js';
import { state } from '../store.js';
import { yearSummary, yearsOf } from '../year.js';
import { toCsv } from '../exporters.js';
import { rateText } from './counting.js';
import { monthName } from './rates.js';

// The money columns of the year, on screen and in the CSV.
const FIGURES = ['paid', 'earned', 'fees', 'net'];

export const chosenYear = (r, todayText) => (/^\d{4}$/.test(r.year || '') ? r.year : todayText.slice(0, 4));

export function yearOf(todayText, r) {
  return yearSummary(state.doc, chosenYear(r, todayText), { typeLabel: typeName, compareNames });
}

/** A converted figure, or which rate it lacks. */
function convertedCell(x, k, lang) {
  const missing = x.missing[k];
  if (!missing.size) return k === 'rateCents' ? rateText(x.rate, x.currency, lang) : money(x[k] / 100, x.currency, lang);
  const [first, ...more] = [...missing].sort();
  const [currency, month] = first.split('|');
  return t(more.length ? 'fig.missingRates' : 'fig.missingRate', { currency, month: monthName(month, lang), more: more.length });
}

function lines(label, span, lang, cls = '') {
  const rows = span.lines.map((x, i) => html`<tr class="${cls}">${i === 0 ? html`<th scope="rowgroup" rowspan="${span.lines.length + (span.combined ? 1 : 0)}">${label}</th>` : ''}
    <td>${x.currency}</td><td class="num">${hoursNumber(x.ms, 2)}</td>${FIGURES.map((k) => html`<td class="num">${money(x[k] / 100, x.currency, lang)}</td>`)}<td class="num">${rateText(x.rate, x.currency, lang)}</td></tr>`);
  const c = span.combined;
  if (c) {
    rows.push(html`<tr class="${cls} converted"><td>${t('year.converted', { currency: c.currency })}</td><td class="num">${hoursNumber(c.ms, 2)}</td>
      ${FIGURES.map((k) => html`<td class="num">${convertedCell(c, k, lang)}</td>`)}<td class="num">${convertedCell(c, 'rateCents', lang)}</td></tr>`);
  }
  return rows;
}

function busiest(title, rows, label, lang) {
  return html`<section class="panel"><h2>${title}</h2>${rows.length ? html`<table class="grid compact"><thead><tr><th scope="col">${t('year.name')}</th><th scope="col" class="num">${t('col.hours')}</th>
    <th scope="col" class="num">${t('fig.earned')}</th><th scope="col" class="num">${t('fig.rate')}</th></tr></thead>
    <tbody>${rows.map((x) => html`<tr><td>${label(x.key)}</td><td class="num">${hoursNumber(x.ms, 2)}</td><td class="num">${money(x.earned / 100, x.currency, lang)}</td><td class="num">${rateText(x.rate, x.currency, lang)}</td></tr>`)}</tbody></table>`
    : html`<p class="muted">${t('insight.noData')}</p>`}</section>`;
}

/** The year's controls' own part (the chooser) and its tables. */
export function yearChooser(todayText, r) {
  const year = chosenYear(r, todayText);
  return html`<label>${t('year.choose')} <select name="year" data-report="year">${yearsOf(state.doc, todayText).map((y) => html`<option value="${y}" ${y === year ? 'selected' : ''}>${y}</option>`)}</select></label>`;
}

export function renderYear(todayText, r) {
  const lang = getLang();
  const y = yearOf(todayText, r);
  const body = y.months.filter((m) => m.lines.length).flatMap((m) => lines(monthName(m.month, lang), m, lang));
  return html`<div class="table-wrap"><table class="grid report-table year-table" data-testid="year">
      <thead><tr><th scope="col">${t('year.month')}</th><th scope="col">${t('report.currency')}</th><th scope="col" class="num">${t('col.hours')}</th>
        ${FIGURES.map((k) => html`<th scope="col" class="num">${t(`fig.${k}.short`)}</th>`)}<th scope="col" class="num">${t('fig.rate')}</th></tr></thead>
      <tbody>${body.length ? body : html`<tr><td colspan="${4 + FIGURES.length}" class="muted">${t('report.empty')}</td></tr>`}</tbody>
      <tfoot>${y.whole.lines.length ? lines(t('year.total', { year: y.year }), y.whole, lang, 'totals') : ''}</tfoot>
    </table></div>
    <div class="insight-grid">
      ${busiest(t('year.clients'), y.clients, (k) => k || t('report.noClient'), lang)}
      ${busiest(t('year.types'), y.types, (k) => k || t('report.noType'), lang)}
    </div>`;
}

/** The year as CSV: one line per month and currency, a converted line where there is one, then the year's. */
export function yearCsv(todayText, r) {
  const y = yearOf(todayText, r);
  const fixed = (cents, currency) => (cents / 100).toFixed(currencyDigits(currency));
  const out = [['month', 'currency', 'hours', ...FIGURES, 'rate_per_hour']];
  const add = (label, span) => {
    for (const x of span.lines) out.push([label, x.currency, (x.ms / 3600000).toFixed(2), ...FIGURES.map((k) => fixed(x[k], x.currency)), x.rate === null ? '' : fixed(x.rate, x.currency)]);
    const c = span.combined;
    // A converted figure that lacks a rate is left empty rather than guessed.
    if (c) out.push([label, `${c.currency} (converted)`, (c.ms / 3600000).toFixed(2), ...FIGURES.map((k) => (c.missing[k].size ? '' : fixed(c[k], c.currency))),
      c.missing.rateCents.size || c.rate === null ? '' : fixed(c.rate, c.currency)]);
  };
  for (const m of y.months) if (m.lines.length) add(m.month, m);
  if (y.whole.lines.length) add(y.year, y.whole);
  return { name: `tarvelle-year-${y.year}.csv`, text: toCsv(out, { numeric: [2, 3, 4, 5, 6, 7] }) };
}
