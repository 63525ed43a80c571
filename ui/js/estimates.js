// Figures estimated over a profile: when the queue will be done (the money figures are ledger.js's).
import { addDays, isDate, num, weekday } from './util.js';
import { byDeadline, commissions, openCommissions, workedMs } from './model.js';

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

export function lastMonths(count, todayText) {
  const [y, m] = todayText.split('-').map(Number);
  const out = [];
  for (let i = count - 1; i >= 0; i--) {
    const d = new Date(y, m - 1 - i, 1);
    out.push(`${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`);
  }
  return out;
}
