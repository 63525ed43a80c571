// Small helpers shared by every view: dates, numbers, HTML escaping.

const pad2 = (n) => String(n).padStart(2, '0');

/** Local calendar date of a moment (ms since 1970 UTC) as YYYY-MM-DD. */
export function localDate(ms) {
  const d = new Date(ms);
  return `${String(d.getFullYear()).padStart(4, '0')}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

export function today() {
  return localDate(Date.now());
}

/** Accepts only real dates written YYYY-MM-DD. */
export function isDate(text) {
  if (typeof text !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(text)) return false;
  const [y, m, d] = text.split('-').map(Number);
  const date = new Date(y, m - 1, d);
  return date.getFullYear() === y && date.getMonth() === m - 1 && date.getDate() === d;
}

/** Calendar arithmetic on local dates; never passes through a time of day, so DST cannot shift it. */
export function addDays(dateText, days) {
  const [y, m, d] = dateText.split('-').map(Number);
  const date = new Date(y, m - 1, d + days, 12);
  return localDate(date.getTime());
}

export function weekday(dateText) {
  const [y, m, d] = dateText.split('-').map(Number);
  return new Date(y, m - 1, d, 12).getDay();
}

export function daysBetween(a, b) {
  const [y1, m1, d1] = a.split('-').map(Number);
  const [y2, m2, d2] = b.split('-').map(Number);
  return Math.round((Date.UTC(y2, m2 - 1, d2) - Date.UTC(y1, m1 - 1, d1)) / 86400000);
}

/** Local date and time of a moment, for <input type="datetime-local">. */
export function localDateTime(ms) {
  const d = new Date(ms);
  return `${localDate(ms)}T${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

/** Elapsed work as h:mm:ss for the live timer. */
export function stopwatch(ms) {
  const s = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(s / 3600)}:${pad2(Math.floor(s / 60) % 60)}:${pad2(s % 60)}`;
}

/** Work time as "3 h 05 min" / "42 min". */
export function duration(ms) {
  const minutes = Math.max(0, Math.floor(ms / 60000));
  if (minutes < 60) return `${minutes} min`;
  return `${Math.floor(minutes / 60)} h ${pad2(minutes % 60)} min`;
}

export function escapeHtml(value) {
  return String(value ?? '').replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

/** Tagged template that escapes every interpolated value unless it is marked raw(). */
export function html(strings, ...values) {
  let out = strings[0];
  for (let i = 0; i < values.length; i++) {
    const v = values[i];
    if (v instanceof Raw) out += v.text;
    else if (Array.isArray(v)) out += v.map((x) => (x instanceof Raw ? x.text : escapeHtml(x))).join('');
    else if (v === false || v === null || v === undefined) out += '';
    else out += escapeHtml(v);
    out += strings[i + 1];
  }
  return new Raw(out);
}

class Raw {
  constructor(text) { this.text = text; }
  toString() { return this.text; }
}

export function raw(text) {
  return new Raw(String(text));
}

let counter = 0;
/** Short unique id made of letters, digits and "-" only. */
export function uid(prefix = '') {
  counter = (counter + 1) % 1679616;
  return prefix + Date.now().toString(36) + counter.toString(36).padStart(4, '0') + Math.floor(Math.random() * 46656).toString(36).padStart(3, '0');
}

export function cents(amount) {
  return Math.round(Number(amount || 0) * 100);
}

export function num(value, fallback = 0) {
  const n = typeof value === 'number' ? value : Number(String(value ?? '').replace(',', '.'));
  return Number.isFinite(n) ? n : fallback;
}

// Amounts are read and written by money.js; views that only show one import it from here.
export { money } from './money.js';
