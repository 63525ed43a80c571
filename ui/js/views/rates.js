// Settings: the home currency and the rates the artist actually got, month by month.
import { html, raw } from '../util.js';
import { decimalText } from '../money.js';
import { getLang, t } from '../i18n.js';
import { state } from '../store.js';
import { homeCurrency, rateTable } from '../ledger.js';
import { ICON, checkedField } from './parts.js';
import '../moneytexts.js';

/** A month (YYYY-MM) as people read it ("May 2026"). */
export function monthName(month, lang = getLang()) {
  const [y, m] = month.split('-').map(Number);
  return new Intl.DateTimeFormat(lang, { month: 'long', year: 'numeric' }).format(new Date(y, m - 1, 1));
}

export function ratesPanel() {
  const lang = getLang();
  const home = homeCurrency(state.doc);
  const err = state.rateError || {};
  const rows = rateTable(state.doc).slice().sort((a, b) => b.month.localeCompare(a.month) || a.currency.localeCompare(b.currency));
  const invalid = (field) => (err.field === field ? 'aria-invalid="true"' : '');
  return html`<section class="panel" aria-labelledby="s-rates"><h2 id="s-rates">${t('rates.title')}</h2>
    <p class="muted small">${t('rates.hint', { home })}</p>
    <div class="form-grid"><label>${t('rates.home')}${checkedField({ key: 'settings|homeCurrency', id: 'err-homeCurrency', shown: state.doc.settings.homeCurrency || '', inputmode: 'text',
      attrs: `data-doc-setting="homeCurrency" maxlength="3" placeholder="${state.doc.settings.currency || 'EUR'}"` })}</label></div>
    <form class="inline-form" data-form="rate-add" novalidate>
      <label>${t('rates.month')}<input type="text" name="month" placeholder="${t('rates.monthHint')}" maxlength="7" autocomplete="off" aria-describedby="rate-error" ${invalid('month')}></label>
      <label>${t('rates.currency')}<input type="text" name="currency" maxlength="3" autocomplete="off" aria-describedby="rate-error" ${invalid('currency')}></label>
      <label>${t('rates.rate', { home })}<input type="text" name="rate" inputmode="decimal" autocomplete="off" aria-describedby="rate-error" ${invalid('rate')}></label>
      <button type="submit" class="btn">${t('rates.add')}</button>
    </form>
    <p class="error" role="alert" id="rate-error">${err.message || ''}</p>
    ${rows.length ? html`<table class="grid compact" data-testid="rates"><thead><tr><th scope="col">${t('rates.month')}</th><th scope="col">${t('rates.rate', { home })}</th><th scope="col"><span class="sr-only">${t('col.actions')}</span></th></tr></thead>
      <tbody>${rows.map((x) => html`<tr><td>${monthName(x.month, lang)}</td><td>${t('rates.one', { currency: x.currency, rate: decimalText(x.rate, lang, 6), home })}</td>
        <td class="row-actions"><button type="button" class="icon-btn" data-action="rate-remove" data-month="${x.month}" data-currency="${x.currency}" aria-label="${t('rates.remove')}" title="${t('rates.remove')}">${raw(ICON.trash)}</button></td></tr>`)}</tbody></table>`
      : html`<p class="muted">${t('rates.none')}</p>`}
  </section>`;
}
