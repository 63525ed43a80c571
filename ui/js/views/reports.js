// Reports: a period, a grouping, the table of hours and money, and the same table as CSV.
import { html } from '../util.js';
import { currencyDigits, money } from '../money.js';
import { compareNames, hoursNumber, getLang, longDate, stageName, t, typeName } from '../i18n.js';
import { GROUPS, PERIODS, buildReport, periodRange } from '../reports.js';
import { state } from '../store.js';
import { dateInput } from './parts.js';
import { figuresHelp, rateText } from './counting.js';
import { monthName } from './rates.js';
import { renderYear, yearChooser, yearCsv } from './year.js';
import { toCsv } from '../exporters.js';

export function reportSettings() {
  const r = state.report || (state.report = { period: 'this-month', group: 'client', from: '', to: '', error: '' });
  return r;
}

/** The report the view shows, or null while the custom period is not a valid range. */
export function currentReport(todayText) {
  const r = reportSettings();
  const range = periodRange(r.period, todayText, r);
  if (!range.from || !range.to || range.from > range.to) return null;
  return buildReport(state.doc, { ...range, group: r.group }, { typeLabel: typeName, compareNames });
}

export function groupLabel(report, key) {
  if (report.group === 'stage') return stageName(state.doc, key);
  return key || t(report.group === 'type' ? 'report.noType' : 'report.noClient');
}

// The money columns of a report, in their order on screen and in the CSV.
const FIGURES = ['earned', 'paid', 'fees', 'net', 'outstanding', 'openUnpaid'];
const CSV_NAMES = { earned: 'earned', paid: 'paid', fees: 'fees', net: 'net', outstanding: 'outstanding', openUnpaid: 'open_unpaid' };

/** What stands for a converted figure that lacks a rate: the first rate missing, and how many more. */
function missingText(missing, lang) {
  const [first, ...more] = [...missing].sort();
  const [currency, month] = first.split('|');
  return t(more.length ? 'fig.missingRates' : 'fig.missingRate', { currency, month: monthName(month, lang), more: more.length });
}

function combinedRow(x, lang) {
  const figure = (k) => (x.missing[k].size ? html`<td class="num missing-rate">${missingText(x.missing[k], lang)}</td>` : html`<td class="num">${money(x[k] / 100, x.currency, lang)}</td>`);
  return html`<tr class="totals converted" data-testid="combined"><th scope="row">${t('fig.combined', { currency: x.currency })}</th><td>${x.currency}</td>
    <td class="num">${x.count}</td><td class="num">${hoursNumber(x.ms, 2)}</td>${FIGURES.map(figure)}
    ${x.missing.rateCents.size ? html`<td class="num missing-rate">${missingText(x.missing.rateCents, lang)}</td>` : html`<td class="num">${rateText(x.rate, x.currency, lang)}</td>`}</tr>`;
}

/** The file the CSV button saves: the year's table, or the report's; null when there is none. */
export function reportFile(todayText) {
  const r = reportSettings();
  if (r.period === 'year') return yearCsv(todayText, r);
  const report = currentReport(todayText);
  if (!report || !report.rows.length) return null;
  return { name: `tarvelle-report-${report.group}-${report.from}-${report.to}.csv`, text: reportCsv(report) };
}

export function renderReports(todayText) {
  const lang = getLang();
  const r = reportSettings();
  const report = currentReport(todayText);
  const year = r.period === 'year';
  const option = (value, label, current) => html`<option value="${value}" ${value === current ? 'selected' : ''}>${label}</option>`;
  const cells = (x) => html`<td class="num">${x.count}</td><td class="num">${hoursNumber(x.ms, 2)}</td>${FIGURES.map((k) => html`<td class="num">${money(x[k] / 100, x.currency, lang)}</td>`)}
    <td class="num">${rateText(x.rate, x.currency, lang)}</td>`;
  let table;
  if (year) {
    table = renderYear(todayText, r);
  } else if (!report) {
    table = html`<p class="muted">${t('report.pickRange')}</p>`;
  } else if (!report.rows.length) {
    table = html`<p class="empty">${t('report.empty')}</p>`;
  } else {
    table = html`<div class="table-wrap"><table class="grid report-table">
      <thead><tr><th scope="col">${t(`report.by.${report.group}`)}</th><th scope="col">${t('report.currency')}</th><th scope="col" class="num">${t('col.commissions')}</th>
        <th scope="col" class="num">${t('col.hours')}</th>${FIGURES.map((k) => html`<th scope="col" class="num">${t(`fig.${k}.short`)}</th>`)}
        <th scope="col" class="num">${t('fig.rate')}</th></tr></thead>
      <tbody>${report.rows.map((x) => html`<tr><th scope="row">${groupLabel(report, x.key)}</th><td>${x.currency}</td>${cells(x)}</tr>`)}</tbody>
      <tfoot>${report.totals.map((x) => html`<tr class="totals"><th scope="row">${t('report.total')}</th><td>${x.currency}</td>${cells(x)}</tr>`)}
        ${report.combined ? combinedRow(report.combined, lang) : ''}</tfoot>
    </table></div>`;
  }
  return html`<div class="view-head"><h1>${t('report.title')}</h1>
    <button type="button" class="btn" data-action="export-report" ${year || (report && report.rows.length) ? '' : 'disabled'}>${t('report.csv')}</button></div>
    <form class="panel report-controls" data-form="report" novalidate>
      <label>${t('report.period')} <select name="period" data-report="period">${PERIODS.map((p) => option(p, t(`report.period.${p}`), r.period))}</select></label>
      ${r.period === 'custom' ? html`<label>${t('report.from')} ${dateInput({ value: r.from, attrs: 'name="from" data-report="from" id="report-from"' })}</label>
        <label>${t('report.to')} ${dateInput({ value: r.to, attrs: 'name="to" data-report="to" id="report-to"' })}</label>` : ''}
      ${year ? yearChooser(todayText, r) : html`<label>${t('report.group')} <select name="group" data-report="group">${GROUPS.map((g) => option(g, t(`report.by.${g}`), r.group))}</select></label>`}
      <p class="error" role="alert" id="report-error">${r.error ? t(r.error) : ''}</p>
      ${report ? html`<p class="muted report-range" id="report-range" data-from="${report.from}" data-to="${report.to}">${t('report.range', { from: longDate(report.from), to: longDate(report.to) })}</p>` : ''}
    </form>
    ${table}
    <p class="muted small">${t(year ? 'year.note' : r.group === 'stage' ? 'report.noteStage' : 'report.note')}</p>
    ${figuresHelp()}`;
}

/** The report's table as CSV: one line per group and currency, then the totals; plain numbers. */
export function reportCsv(report) {
  const line = (label, x) => {
    const fixed = (centsValue) => (centsValue / 100).toFixed(currencyDigits(x.currency));
    return [label, x.currency, x.count, (x.ms / 3600000).toFixed(2), ...FIGURES.map((k) => fixed(x[k])), x.rate === null ? '' : fixed(x.rate)];
  };
  return toCsv([
    [report.group, 'currency', 'commissions', 'hours', ...FIGURES.map((k) => CSV_NAMES[k]), 'rate_per_hour'],
    ...report.rows.map((x) => line(groupLabel(report, x.key), x)),
    ...report.totals.map((x) => line(t('report.total'), x)),
    // The converted total leaves empty what a missing rate keeps from being known.
    ...(report.combined ? [line(t('fig.combined', { currency: report.combined.currency }), report.combined)
      .map((cell, i) => (i >= 4 && i < 4 + FIGURES.length && report.combined.missing[FIGURES[i - 4]].size) || (i === 4 + FIGURES.length && report.combined.missing.rateCents.size) ? '' : cell)] : []),
  ], { numeric: [2, 3, 4, 5, 6, 7, 8, 9, 10] });
}
