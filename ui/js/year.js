// A year at a glance: per month the hours, what was paid and earned, the fees and the net, per
// currency and combined in the home currency, with the busiest clients and types of the year.
import { isDate, localDate } from './util.js';
import { commissions, currencyOf, paymentsOf, sessionsOf, workByMonth } from './model.js';
import { combinedTotal, deliveredOn, homeCurrency, totalsOf } from './ledger.js';
import { buildReport } from './reports.js';

export const MONTHS = ['01', '02', '03', '04', '05', '06', '07', '08', '09', '10', '11', '12'];

/** The years the document has anything in (work, payments, deliveries), and this one; newest first. */
export function yearsOf(doc, todayText) {
  const years = new Set([todayText.slice(0, 4)]);
  for (const c of commissions(doc)) {
    for (const p of paymentsOf(c)) if (isDate(p.date)) years.add(p.date.slice(0, 4));
    const d = deliveredOn(c);
    if (d) years.add(d.slice(0, 4));
    for (const s of sessionsOf(c)) if (Number(s.end) > Number(s.start)) years.add(localDate(Number(s.start)).slice(0, 4));
  }
  return [...years].filter((y) => /^\d{4}$/.test(y)).sort().reverse();
}

/**
 * The year's figures: `months` (one per month: its totals per currency, with that month's
 * hours, and its combined total when there is another currency than the home one), the year's
 * own totals the same way, and the busiest clients and types (by hours, at most five each).
 */
export function yearSummary(doc, year, { typeLabel, compareNames } = {}) {
  const all = commissions(doc);
  const home = homeCurrency(doc);
  const mixed = all.some((c) => currencyOf(doc, c) !== home);
  const span = (from, to, monthKeys) => {
    const totals = totalsOf(doc, all, { from, to });
    // Hours are those worked in the span, not all the commissions' hours.
    const hours = new Map();
    for (const c of all) {
      let ms = 0;
      for (const m of monthKeys) ms += workByMonth(c).get(m) || 0;
      if (ms) hours.set(currencyOf(doc, c), (hours.get(currencyOf(doc, c)) || 0) + ms);
    }
    const lines = [];
    for (const [cur, x] of totals) {
      const ms = hours.get(cur) || 0;
      if (ms || x.paid || x.earned || x.fees) lines.push({ ...x, ms });
    }
    let combined = null;
    if (mixed && lines.length) {
      combined = combinedTotal(doc, all, { from, to }, to);
      combined.ms = lines.reduce((sum, x) => sum + x.ms, 0);
    }
    return { lines: lines.sort((a, b) => (a.currency === home ? -1 : b.currency === home ? 1 : a.currency.localeCompare(b.currency))), combined };
  };
  const months = MONTHS.map((m) => ({ month: `${year}-${m}`, ...span(`${year}-${m}-01`, `${year}-${m}-31`, [`${year}-${m}`]) }));
  const whole = span(`${year}-01-01`, `${year}-12-31`, MONTHS.map((m) => `${year}-${m}`));
  const busiest = (group) => buildReport(doc, { from: `${year}-01-01`, to: `${year}-12-31`, group }, { typeLabel, compareNames }).rows
    .filter((r) => r.ms > 0 || r.earned > 0).sort((a, b) => b.ms - a.ms || b.earned - a.earned).slice(0, 5);
  return { year, home, months, whole, clients: busiest('client'), types: busiest('type') };
}
