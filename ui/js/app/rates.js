// The money lists of the settings: the month's exchange rates and the invoices' tax lines.
import { readCurrency } from '../model.js';
import { readRate, readTaxRate } from '../money.js';
import { invoicingRecord } from '../invoices.js';
import { getLang, t } from '../i18n.js';
import { isMonth } from '../ledger.js';
import { commit, state } from '../store.js';
import { scheduleRender } from './render.js';

function refuse(field, message) {
  state.rateError = { field, message };
  state.focusAfter = `[data-form="rate-add"] [name="${field}"]`;
  scheduleRender();
}

/** The form of a new rate: a month (YYYY-MM), a known currency, and a rate above 0. */
export function addRate(form) {
  const e = form.elements;
  const month = e.month.value.trim();
  if (!isMonth(month)) return refuse('month', t('rates.badMonth'));
  const currency = readCurrency(e.currency.value);
  if (currency.error) return refuse('currency', t(currency.error, currency.vars));
  const rate = readRate(e.rate.value, getLang());
  if (rate.error || rate.value === null) return refuse('rate', t(rate.error || 'rate.notPositive'));
  const s = state.doc.settings;
  if (!Array.isArray(s.rates)) s.rates = [];
  // One rate per month and currency: a new one replaces the old.
  s.rates = s.rates.filter((x) => !(x && x.month === month && x.currency === currency.value));
  s.rates.push({ month, currency: currency.value, rate: rate.value });
  state.rateError = null;
  form.reset();
  commit();
}

export const rateActions = {
  'rate-remove': (el) => {
    const s = state.doc.settings;
    if (!Array.isArray(s.rates)) return;
    s.rates = s.rates.filter((x) => !(x && x.month === el.dataset.month && x.currency === el.dataset.currency));
    commit();
  },
};

function refuseTax(field, message) {
  state.taxError = { field, message };
  state.focusAfter = `[data-form="tax-add"] [name="${field}"]`;
  scheduleRender();
}

/** The form of a new tax line: a name, a rate from 0 to 100 % and whether it is added or withheld. */
export function addTax(form) {
  const e = form.elements;
  const name = e.name.value.trim().slice(0, 40);
  if (!name) return refuseTax('name', t('tax.needName'));
  const rate = readTaxRate(e.rate.value, getLang());
  if (rate.error) return refuseTax('rate', t(rate.error));
  const rec = invoicingRecord(state.doc);
  if (!Array.isArray(rec.taxes)) rec.taxes = [];
  rec.taxes.push({ name, rate: rate.value, mode: e.mode.value === 'withhold' ? 'withhold' : 'add' });
  state.taxError = null;
  form.reset();
  commit();
}

rateActions['tax-remove'] = (el) => {
  const rec = invoicingRecord(state.doc);
  if (!Array.isArray(rec.taxes)) return;
  rec.taxes.splice(Number(el.dataset.index), 1);
  commit();
};
