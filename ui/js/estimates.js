// Figures estimated or summed over a profile: when the queue will be done, and the insight's totals and rates.
import { addDays, cents, isDate, num, weekday } from './util.js';
import { byDeadline, commissions, currencyOf, openCommissions, paidCents, paymentsOf, workedMs } from './model.js';

// ---- queue and estimates -----------------------------------------------------------------

export function remainingMs(c) {
  return Math.max(0, num(c.estimateHours) * 3600000 - workedMs(c));
}

/** The median worked time of the finished commissions of each type that have recorded time. */
export function typicalByType(doc) {
  const times = new Map();
  for (const c of commissions(doc)) {
    const ms = workedMs(c);
    if (c.done !== true || !(ms > 0)) continue;
    const type = String(c.type || '');
    if (!times.has(type)) times.set(type, []);
    times.get(type).push(ms);
  }
  const out = new Map();
  for (const [type, list] of times) {
    list.sort((a, b) => a - b);
    const mid = list.length >> 1;
    out.set(type, { ms: list.length % 2 ? list[mid] : (list[mid - 1] + list[mid]) / 2, count: list.length });
  }
  return out;
}

/**
 * Estimated finish date of each open commission when worked in deadline order, filling the
 * given hours on each work day from today on. The work still needed comes from the hours
 * estimate (source 'estimate'), else from the typical time of the type (source 'typical'),
 * else it is unknown (source 'none', remaining null); from an unknown one on, every finish
 * date is unknown too (finish null).
 */
export function queueEstimate(doc, todayText) {
  const perDay = Math.max(0.25, num(doc.settings.hoursPerDay, 4)) * 3600000;
  const days = Array.isArray(doc.settings.workdays) && doc.settings.workdays.length ? doc.settings.workdays.map(Number) : [1, 2, 3, 4, 5];
  const typical = typicalByType(doc);
  let day = todayText;
  let left = perDay;
  let known = true;
  const skip = () => {
    for (let i = 0; i < 7 && !days.includes(weekday(day)); i++) day = addDays(day, 1);
  };
  skip();
  const out = [];
  for (const c of openCommissions(doc).sort(byDeadline)) {
    const usual = typical.get(String(c.type || ''));
    const source = num(c.estimateHours) > 0 ? 'estimate' : usual ? 'typical' : 'none';
    const remaining = source === 'estimate' ? remainingMs(c) : source === 'typical' ? Math.max(0, usual.ms - workedMs(c)) : null;
    if (remaining === null) known = false;
    if (!known) {
      out.push({ c, finish: null, late: false, remaining, source, typical: usual });
      continue;
    }
    let need = remaining;
    while (need > left) {
      need -= left;
      day = addDays(day, 1);
      skip();
      left = perDay;
    }
    left -= need;
    out.push({ c, finish: day, late: isDate(c.deadline) && day > c.deadline, remaining, source, typical: usual });
  }
  return out;
}

// ---- insight -----------------------------------------------------------------------------

/**
 * Work and money of a set of commissions, kept apart per currency (two currencies are never
 * added). Per currency: billed (prices), paid, outstanding, and the part of those that belongs
 * to commissions with recorded time, which is what an hourly rate may divide by their hours.
 */
export function summarize(doc, list) {
  const out = { ms: 0, count: 0, currencies: new Map() };
  for (const c of list) {
    const ms = workedMs(c);
    const cur = currencyOf(doc, c);
    let m = out.currencies.get(cur);
    if (!m) {
      m = { currency: cur, count: 0, billedCents: 0, paidCents: 0, outstandingCents: 0, timedMs: 0, timedBilledCents: 0, timedPaidCents: 0 };
      out.currencies.set(cur, m);
    }
    const price = cents(c.price);
    const paid = paidCents(c);
    out.ms += ms;
    out.count += 1;
    m.count += 1;
    m.billedCents += price;
    m.paidCents += paid;
    m.outstandingCents += Math.max(0, price - paid);
    if (ms > 0) {
      m.timedMs += ms;
      m.timedBilledCents += price;
      m.timedPaidCents += paid;
    }
  }
  return out;
}

/** Cents earned per hour; null when there is less than a minute of work or nothing to divide. */
export function hourlyCents(amountCents, ms) {
  return ms >= 60000 && amountCents > 0 ? Math.round((amountCents * 3600000) / ms) : null;
}

/**
 * The hourly rate per currency of a summary: the prices of the commissions that have recorded
 * time divided by their hours (`basis` 'paid' divides what was paid instead). [[currency, cents per hour]]
 */
export function ratesOf(summary, basis = 'billed') {
  const out = [];
  for (const m of summary.currencies.values()) {
    const rate = hourlyCents(basis === 'paid' ? m.timedPaidCents : m.timedBilledCents, m.timedMs);
    if (rate !== null) out.push([m.currency, rate]);
  }
  return out;
}

/** Summaries of the commissions grouped by a key of the commission, most worked first. */
export function groupTotals(doc, keyOf) {
  const groups = new Map();
  for (const c of commissions(doc)) {
    const key = keyOf(c) || '—';
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(c);
  }
  return [...groups].map(([key, list]) => ({ key, ...summarize(doc, list) })).sort((a, b) => b.ms - a.ms);
}

/** Money received per month (YYYY-MM) and currency, from the payments' dates. */
export function earningsByMonth(doc) {
  const out = new Map();
  for (const c of commissions(doc)) {
    for (const p of paymentsOf(c)) {
      if (!isDate(p.date)) continue;
      const key = `${p.date.slice(0, 7)}|${currencyOf(doc, c)}`;
      out.set(key, (out.get(key) || 0) + cents(p.amount));
    }
  }
  return out;
}

export function lastMonths(count, todayText) {
  const [y, m] = todayText.split('-').map(Number);
  const out = [];
  for (let i = count - 1; i >= 0; i--) {
    const d = new Date(y, m - 1 - i, 1);
    out.push(`${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`);
  }
  return out;
}
