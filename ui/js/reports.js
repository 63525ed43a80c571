// Reports over a chosen period: hours worked, money paid, earned and still owed, and the
// effective hourly rate, grouped by client, type or stage, one line per currency.
import { addDays, weekday } from './util.js';
import { commissions, sessionsOf, stageIds, stageOf, workByStage } from './model.js';
import { memo } from './figures.js';
import { addInto, combinedTotal, commissionFigures, deliveredOn, emptyTotal, homeCurrency } from './ledger.js';

export const PERIODS = ['this-week', 'last-week', 'this-month', 'last-month', 'this-year', 'year', 'custom'];
export const GROUPS = ['client', 'type', 'stage'];

const monthStart = (d) => `${d.slice(0, 7)}-01`;
const monthEnd = (d) => addDays(monthStart(addDays(monthStart(d), 31)), -1);

/** First and last day (YYYY-MM-DD, both included) of a period around today; weeks start on Monday. */
export function periodRange(period, todayText, custom = {}) {
  const monday = addDays(todayText, -((weekday(todayText) + 6) % 7));
  switch (period) {
    case 'this-week': return { from: monday, to: addDays(monday, 6) };
    case 'last-week': return { from: addDays(monday, -7), to: addDays(monday, -1) };
    case 'this-month': return { from: monthStart(todayText), to: monthEnd(todayText) };
    case 'last-month': {
      const last = addDays(monthStart(todayText), -1);
      return { from: monthStart(last), to: last };
    }
    case 'this-year': return { from: `${todayText.slice(0, 4)}-01-01`, to: `${todayText.slice(0, 4)}-12-31` };
    case 'year': {
      const y = /^\d{4}$/.test(custom.year || '') ? custom.year : todayText.slice(0, 4);
      return { from: `${y}-01-01`, to: `${y}-12-31` };
    }
    default: return { from: custom.from, to: custom.to };
  }
}

const midnight = (dateText) => {
  const [y, m, d] = dateText.split('-').map(Number);
  return new Date(y, m - 1, d).getTime();
};

export { deliveredOn };

function bounds(c) {
  return memo(c, 'bounds', () => {
    let lo = Infinity;
    let hi = -Infinity;
    for (const s of sessionsOf(c)) {
      if (Number(s.start) < lo) lo = Number(s.start);
      if (Number(s.end) > hi) hi = Number(s.end);
    }
    return { lo, hi };
  });
}

/** Work of a commission inside [start, end) per stage, in ms; sessions across an edge count in part. */
function workIn(doc, c, start, end) {
  const out = new Map();
  const { lo, hi } = bounds(c);
  if (hi <= start || lo >= end) return out;
  const current = stageOf(doc, c);
  for (const s of sessionsOf(c)) {
    const d = Math.min(end, Number(s.end)) - Math.max(start, Number(s.start));
    if (!(d >= 1)) continue;
    const stage = String(s.stage || current);
    out.set(stage, (out.get(stage) || 0) + d);
  }
  return out;
}

/** Shares of an amount in cents in proportion to weights, adding up exactly to the amount. */
export function split(amount, weights) {
  const total = weights.reduce((a, b) => a + b, 0);
  if (!amount || !(total > 0)) return weights.map((_, i) => (i === 0 ? amount : 0));
  const exact = weights.map((w) => (amount * w) / total);
  const out = exact.map(Math.floor);
  let left = amount - out.reduce((a, b) => a + b, 0);
  const order = exact.map((x, i) => [x - Math.floor(x), i]).sort((a, b) => b[0] - a[0]);
  for (let k = 0; left > 0; k = (k + 1) % order.length, left--) out[order[k][1]] += 1;
  return out;
}

/**
 * The report of a period (from and to included) grouped by 'client', 'type' or 'stage', with
 * the figures of ledger.js. Hours are those worked within the period. By stage, hours follow
 * the stage each session was worked in; a commission's money is shared between its stages by
 * those hours (work without hours in the period counts for its present stage), and its rate by
 * the hours of each stage over all its time. Rows and totals are per currency.
 */
export function buildReport(doc, { from, to, group }, { typeLabel = (x) => x, compareNames = (a, b) => a.localeCompare(b) } = {}) {
  const start = midnight(from);
  const end = midnight(addDays(to, 1));
  const rows = new Map();
  const totals = new Map();
  const add = (map, key, fields) => {
    let r = map.get(key);
    if (!r) {
      r = { ...emptyTotal(fields.currency), ...fields, ids: new Set() };
      map.set(key, r);
    }
    return r;
  };
  const MONEY = ['paid', 'fees', 'net', 'earned', 'outstanding', 'openUnpaid'];
  const included = [];
  for (const c of commissions(doc)) {
    const f = commissionFigures(doc, c, { from, to });
    const work = workIn(doc, c, start, end);
    if (!work.size && !f.paid && !f.earned && !f.outstanding && !(f.delivered && f.delivered >= from && f.delivered <= to)) continue;
    included.push(c);
    let parts;
    if (group === 'stage') {
      const stages = work.size ? [...work.keys()] : [stageOf(doc, c)];
      const weights = work.size ? [...work.values()] : [1];
      const shares = Object.fromEntries(MONEY.map((k) => [k, split(f[k], weights)]));
      // The rate follows each stage's share of all the commission's hours.
      const all = workByStage(doc, c);
      const allMs = stages.map((s) => all[s] || 0);
      const rateShares = split(f.rateCents, allMs);
      parts = stages.map((stage, i) => ({
        key: stage, ms: work.get(stage) || 0, ...Object.fromEntries(MONEY.map((k) => [k, shares[k][i]])),
        rateCents: f.rateMs && allMs[i] ? rateShares[i] : 0, rateMs: f.rateMs ? allMs[i] : 0,
      }));
    } else {
      const key = group === 'type' ? typeLabel(c.type) : String(c.client || '');
      let ms = 0;
      for (const v of work.values()) ms += v;
      parts = [{ ...f, key, ms }];
    }
    for (const part of parts) {
      const r = add(rows, `${part.key}\u0000${f.currency}`, { key: part.key, currency: f.currency });
      const tot = add(totals, f.currency, { currency: f.currency });
      for (const x of [r, tot]) {
        x.ms += part.ms;
        addInto(x, part);
        x.ids.add(c);
      }
    }
  }
  const finish = ({ ids, ...r }) => ({ ...r, count: ids.size });
  const order = stageIds(doc);
  const rank = (r) => (group === 'stage' ? (order.includes(r.key) ? order.indexOf(r.key) : order.length) : 0);
  const list = [...rows.values()].map(finish).sort((a, b) => rank(a) - rank(b)
    || (a.key === '') - (b.key === '') || compareNames(a.key, b.key) || a.currency.localeCompare(b.currency));
  const home = homeCurrency(doc);
  // Only where another currency is in it does a combined total in the home currency say more.
  const combined = [...totals.keys()].some((x) => x !== home) ? combinedTotal(doc, included, { from, to }, to) : null;
  // Its hours are the period's, as in every other line.
  if (combined) combined.ms = [...totals.values()].reduce((sum, x) => sum + x.ms, 0);
  return { from, to, group, rows: list, totals: [...totals.values()].map(finish).sort((a, b) => a.currency.localeCompare(b.currency)), combined };
}
