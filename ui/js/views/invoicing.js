// Where invoices and receipts are made: the commission dialog, a client's page (for a period),
// and the settings that fill their heading and numbers.
import { html, raw, today } from '../util.js';
import { numberLocale } from '../money.js';
import '../moneytexts.js';
import { getLang, mediumDate, t } from '../i18n.js';
import { paymentsOf } from '../model.js';
import { invoicing, issuedFor, nextNumber, scopeOf } from '../invoices.js';
import { periodRange } from '../reports.js';
import { state } from '../store.js';
import { ICON, dateInput } from './parts.js';

function issuedNote(kind, scope) {
  const before = issuedFor(state.doc, kind, scope);
  return before ? html`<span class="muted small" data-issued="${kind}">${t(`doc.issued.${kind}`, { number: before.number, date: mediumDate(before.date) })}</span>` : '';
}

/** The dialog's buttons for one commission. */
export function commissionDocs(c) {
  const scope = scopeOf({ commission: c });
  return html`<div class="button-row doc-row">
    <button type="button" class="btn small" data-action="issue" data-kind="invoice" data-c="${c.id}">${t('doc.saveInvoice')}</button>
    <button type="button" class="btn small" data-action="issue" data-kind="receipt" data-c="${c.id}" ${paymentsOf(c).length ? '' : 'disabled'}
      title="${paymentsOf(c).length ? '' : t('doc.noPayments')}">${t('doc.saveReceipt')}</button>
    ${issuedNote('invoice', scope)} ${issuedNote('receipt', scope)}</div>`;
}

/** A client's form for an invoice or receipt over a period (this month to begin with). */
export function clientDocs(client, todayText) {
  const range = periodRange('this-month', todayText);
  return html`<h3>${t('doc.forPeriod')}</h3>
    <form class="inline-form" data-form="client-doc" data-client="${client.id}" novalidate>
      <label>${t('report.from')}${dateInput({ value: range.from, attrs: 'name="from"' })}</label>
      <label>${t('report.to')}${dateInput({ value: range.to, attrs: 'name="to"' })}</label>
      <label>${t('doc.kind')}<select name="kind"><option value="invoice">${t('doc.invoice')}</option><option value="receipt">${t('doc.receipt')}</option></select></label>
      <button type="submit" class="btn">${t('doc.save')}</button>
    </form>
    <p class="error" role="alert" id="client-doc-error">${state.docError ? t(state.docError) : ''}</p>`;
}

/** The tax lines every invoice applies, and the form that adds one. */
function taxEditor(taxes) {
  const lang = getLang();
  const err = state.taxError || {};
  const invalid = (field) => (err.field === field ? 'aria-invalid="true"' : '');
  const pct = (rate) => new Intl.NumberFormat(numberLocale(lang), { maximumFractionDigits: 3 }).format(rate);
  return html`<h3>${t('tax.title')}</h3><p class="muted small">${t('tax.hint')}</p>
    ${taxes.length ? html`<ul class="plain" data-testid="taxes">${taxes.map((x, i) => html`<li>${t('tax.line', { name: x.name, rate: pct(x.rate), mode: t(`tax.mode.${x.mode}`) })}
      <button type="button" class="icon-btn" data-action="tax-remove" data-index="${i}" aria-label="${t('tax.remove')}" title="${t('tax.remove')}">${raw(ICON.trash)}</button></li>`)}</ul>`
      : html`<p class="muted">${t('tax.none')}</p>`}
    <form class="inline-form" data-form="tax-add" novalidate>
      <label>${t('tax.name')}<input type="text" name="name" maxlength="40" autocomplete="off" aria-describedby="tax-error" ${invalid('name')}></label>
      <label>${t('tax.rate')}<input type="text" name="rate" inputmode="decimal" autocomplete="off" aria-describedby="tax-error" ${invalid('rate')}></label>
      <label>${t('tax.mode')}<select name="mode"><option value="add">${t('tax.mode.add')}</option><option value="withhold">${t('tax.mode.withhold')}</option></select></label>
      <button type="submit" class="btn">${t('tax.addLine')}</button>
    </form>
    <p class="error" role="alert" id="tax-error">${err.message || ''}</p>`;
}

/** The settings of the heading and the numbering. */
export function invoicingPanel() {
  const v = invoicing(state.doc);
  return html`<section class="panel" aria-labelledby="s-invoicing"><h2 id="s-invoicing">${t('doc.settings')}</h2>
      <p class="muted small">${t('doc.settingsHint')}</p>
      <form class="form-grid" data-form="invoicing" novalidate>
        <label>${t('doc.name')}<input type="text" name="name" data-invoicing="name" value="${v.name}" maxlength="120"></label>
        <label>${t('doc.taxIdField')}<input type="text" name="taxId" data-invoicing="taxId" value="${v.taxId}" maxlength="40"></label>
        <label>${t('doc.dueDays')}<input type="text" inputmode="numeric" name="dueDays" data-invoicing="dueDays" value="${v.dueDays}" maxlength="3"></label>
        <label>${t('doc.prefix')}<input type="text" name="prefix" data-invoicing="prefix" value="${v.prefix}" maxlength="20" placeholder="${t('doc.prefixExample', { year: today().slice(0, 4) })}"></label>
        <label>${t('doc.next')}<input type="text" inputmode="numeric" name="next" data-invoicing="next" value="${v.next}" maxlength="9"></label>
        <label>${t('doc.receiptNext')}<input type="text" inputmode="numeric" name="receiptNext" data-invoicing="receiptNext" value="${v.receiptNext}" maxlength="9"></label>
        <label class="wide">${t('doc.contact')}<textarea name="contact" data-invoicing="contact" rows="3" maxlength="600">${v.contact}</textarea></label>
        <label class="wide">${t('doc.note')}<textarea name="note" data-invoicing="note" rows="2" maxlength="600">${v.note}</textarea></label>
      </form>
      <p class="muted small" id="invoicing-next">${t('doc.nextNumbers', { invoice: nextNumber(state.doc, 'invoice').number, receipt: nextNumber(state.doc, 'receipt').number })}</p>
      <p class="error" role="alert" id="invoicing-error">${state.invoicingError ? t(state.invoicingError) : ''}</p>
      ${taxEditor(v.taxes)}
    </section>`;
}
