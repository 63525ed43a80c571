// Every money figure of the page, each defined once here; Insight, Reports, Clients and the
// invoices all count with these, so one figure has one name and one value everywhere.
//   paid        payments received, by payment date (gross; their fees and the net beside them)
//   earned      the price of delivered work less the fees of its payments, by delivery date
//   outstanding the price of delivered work not yet paid; what open work still lacks is
//               kept apart (openUnpaid)
//   rate        for delivered commissions with recorded time and a price: their price less
//               fees over all their hours; for a group, the sum of those prices over the sum
//               of those hours, a period taking the commissions delivered in it
// Two currencies are never added: every total is per currency.
import { isDate, localDate } from './util.js';
import { commissions, currencyOf, paymentsOf, workedMs } from './model.js';
import { memo } from './figures.js';

// Less than a minute of work gives no rate: a division by almost nothing is no figure.
export const MIN_RATE_MS = 60000;

/** An amount in cents; anything that is not a finite number counts as 0. */
export function toCents(value) {
  const n = Math.round(Number(value) * 100);
  return Number.isFinite(n) ? n : 0;
}

/** A payment's amount in cents (never negative). */
export const paymentCents = (p) => Math.max(0, toCents(p.amount));

/** A payment's fee in cents: never negative and never more than the payment itself. */
export const feeCents = (p) => Math.min(paymentCents(p), Math.max(0, toCents(p.fee)));

/** Cents per hour of an amount over worked time; null when there is less than a minute to divide by. */
export function perHour(amountCents, ms) {
  return ms >= MIN_RATE_MS ? Math.round((amountCents * 3600000) / ms) : null;
}

/** When the work was delivered, as a local date: its delivery moment, else its deadline; '' while open. */
export function deliveredOn(c) {
  if (c.done !== true) return '';
  const at = Number(c.doneAt);
  if (Number.isFinite(at) && at > 0) return localDate(at);
  return isDate(c.deadline) ? c.deadline : '';
}

const within = (date, from, to) => isDate(date) && (!from || date >= from) && (!to || date <= to);

/**
 * The figures of one commission over a period (from and to included; either left empty is
 * open-ended, both empty is "everything so far"). Amounts in cents.
 *  paid, fees, net: its payments dated in the period;
 *  earned: price less all its fees, when delivered in the period;
 *  outstanding: delivered by the period's end and not paid by then;
 *  openUnpaid: not delivered by the period's end, the part of the price not paid by then;
 *  rateCents / rateMs: what its rate divides, when delivered in the period with time and a price.
 */
export function commissionFigures(doc, c, { from = '', to = '' } = {}) {
  const compute = () => {
    const currency = currencyOf(doc, c);
    const price = Math.max(0, toCents(c.price));
    const delivered = deliveredOn(c);
    let paid = 0;
    let fees = 0;
    let allFees = 0;
    let paidByEnd = 0;
    for (const p of paymentsOf(c)) {
      const amount = paymentCents(p);
      const fee = feeCents(p);
      allFees += fee;
      // Without a range every payment counts, dated or not.
      if (!from && !to) { paid += amount; fees += fee; paidByEnd += amount; continue; }
      if (isDate(p.date) && (!to || p.date <= to)) paidByEnd += amount;
      if (within(p.date, from, to)) { paid += amount; fees += fee; }
    }
    const deliveredIn = delivered !== '' && within(delivered, from, to);
    const deliveredByEnd = delivered !== '' && (!to || delivered <= to);
    const ms = workedMs(c);
    const rated = deliveredIn && price > 0 && ms > 0;
    return {
      currency, price, delivered, ms,
      paid, fees, net: paid - fees,
      earned: deliveredIn ? Math.max(0, price - allFees) : 0,
      outstanding: deliveredByEnd ? Math.max(0, price - paidByEnd) : 0,
      openUnpaid: deliveredByEnd ? 0 : Math.max(0, price - paidByEnd),
      rateCents: rated ? Math.max(0, price - allFees) : 0,
      rateMs: rated ? ms : 0,
    };
  };
  return memo(c, `ledger|${from}|${to}`, compute, currencyOf(doc, c));
}

/** The rate of one commission in cents per hour, or null (open, no time, no price). */
export function commissionRate(doc, c) {
  const f = commissionFigures(doc, c);
  return f.delivered && f.rateMs ? perHour(f.rateCents, f.rateMs) : null;
}

const FIELDS = ['paid', 'fees', 'net', 'earned', 'outstanding', 'openUnpaid', 'rateCents', 'rateMs'];

/** An empty total of a currency. */
export const emptyTotal = (currency) => ({ currency, count: 0, ms: 0, ...Object.fromEntries(FIELDS.map((k) => [k, 0])), rate: null });

/** Adds a commission's figures (or a stage's share of them) into a total. */
export function addInto(total, figures) {
  for (const k of FIELDS) total[k] += figures[k] || 0;
  total.rate = total.rateMs ? perHour(total.rateCents, total.rateMs) : null;
  return total;
}

/** Totals per currency (a Map, the profile's currency first) of a list of commissions over a period. */
export function totalsOf(doc, list, range = {}) {
  const out = new Map([[doc.settings.currency || 'EUR', null]]);
  for (const c of list) {
    const f = commissionFigures(doc, c, range);
    const total = out.get(f.currency) || emptyTotal(f.currency);
    out.set(f.currency, total);
    total.count += 1;
    total.ms += f.ms;
    addInto(total, f);
  }
  for (const [k, v] of out) if (!v) out.delete(k);
  return out;
}

/** Money received per month (YYYY-MM) and currency, gross, by the payments' dates: "month|currency" → cents. */
export function paidByMonth(doc) {
  const out = new Map();
  for (const c of commissions(doc)) {
    for (const p of paymentsOf(c)) {
      if (!isDate(p.date)) continue;
      const key = `${p.date.slice(0, 7)}|${currencyOf(doc, c)}`;
      out.set(key, (out.get(key) || 0) + paymentCents(p));
    }
  }
  return out;
}

// ---- one home currency ------------------------------------------------------------------
// Only combined totals are converted, at the rates the artist actually got: a payment's own
// rate, else the month's rate of the profile's table. A missing rate is named, never guessed.

const MONTH = /^\d{4}-(0[1-9]|1[0-2])$/;
export const isMonth = (text) => typeof text === 'string' && MONTH.test(text);
const goodRate = (x) => typeof x === 'number' && Number.isFinite(x) && x > 0;

/** The currency combined totals are given in: the profile's own unless another was chosen. */
export function homeCurrency(doc) {
  const own = doc.settings.homeCurrency;
  return (typeof own === 'string' && /^[A-Z]{3}$/.test(own) && own) || doc.settings.currency || 'EUR';
}

/** The rate table's entries that can be used: { month, currency, rate } (units of home for one). */
export function rateTable(doc) {
  const list = Array.isArray(doc.settings.rates) ? doc.settings.rates : [];
  return list.filter((x) => x && isMonth(x.month) && typeof x.currency === 'string' && goodRate(x.rate));
}

/** Home units for one unit of a currency in a month, or null when the table has none. */
export function monthlyRate(doc, currency, month) {
  const hit = rateTable(doc).find((x) => x.currency === currency && x.month === month);
  return hit ? hit.rate : null;
}

const COMBINED = ['paid', 'fees', 'net', 'earned', 'outstanding', 'openUnpaid', 'rateCents'];

/**
 * The combined total in the home currency of a list of commissions over a period, with the
 * figures of commissionFigures (`ms` is all their work). `missing[field]` lists the rates ("USD|2026-05") a figure
 * lacks; such a figure is not given.
 */
export function combinedTotal(doc, list, { from = '', to = '' } = {}, todayText = localDate(Date.now())) {
  const home = homeCurrency(doc);
  const out = { ...emptyTotal(home), missing: Object.fromEntries(COMBINED.map((k) => [k, new Set()])) };
  const endMonth = (to || todayText).slice(0, 7);
  for (const c of list) {
    const f = commissionFigures(doc, c, { from, to });
    out.count += 1;
    out.ms += f.ms;
    const add = (fields, cents, month, own = null) => {
      if (!fields.some((k) => cents[k])) return;
      const rate = f.currency === home ? 1 : goodRate(own) ? own : monthlyRate(doc, f.currency, month);
      for (const k of fields) {
        if (!cents[k]) continue;
        if (rate === null) out.missing[k].add(`${f.currency}|${month}`);
        else out[k] += Math.round(cents[k] * rate);
      }
    };
    for (const p of paymentsOf(c)) {
      if ((from || to) && !within(p.date, from, to)) continue;
      const amount = paymentCents(p);
      const fee = feeCents(p);
      const month = isDate(p.date) ? p.date.slice(0, 7) : endMonth;
      add(['paid', 'fees', 'net'], { paid: amount, fees: fee, net: amount - fee }, month, p.rate);
    }
    const at = f.delivered ? f.delivered.slice(0, 7) : endMonth;
    add(['earned', 'rateCents'], { earned: f.earned, rateCents: f.rateCents }, at);
    add(['outstanding', 'openUnpaid'], { outstanding: f.outstanding, openUnpaid: f.openUnpaid }, endMonth);
    out.rateMs += f.rateMs;
  }
  out.rate = out.rateMs && !out.missing.rateCents.size ? perHour(out.rateCents, out.rateMs) : null;
  return out;
}
