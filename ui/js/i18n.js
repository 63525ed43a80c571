// Texts, dates and numbers in the interface language (the texts themselves are in texts.js).
import { numberLocale } from './money.js';
import { TEXT } from './texts.js';

/** Adds a module's own texts, in both languages. */
export function addTexts(table) {
  for (const language of Object.keys(TEXT)) Object.assign(TEXT[language], table[language] || {});
}

export const COMMISSION_TYPES = ['illustration', 'portrait', 'character', 'emote', 'refsheet', 'logo', 'comic', 'writing', 'design', 'other'];

let lang = 'es';
/** Texts asked for that have no translation; the page tests keep this empty. */
export const missingTexts = new Set();

export function setLang(value) {
  lang = value === 'en' ? 'en' : 'es';
  document.documentElement.lang = lang;
}

/** Runs `fn` with texts and dates in another language (a file written in the language chosen for it). */
export function inLang(value, fn) {
  const saved = lang;
  lang = value === 'en' ? 'en' : 'es';
  try {
    return fn();
  } finally {
    lang = saved;
  }
}

const collators = new Map();
/**
 * Compares names as people read them in the interface language: letters before their accents
 * and case, and numbers by their value ("Client 2" before "Client 10").
 */
export function compareNames(a, b) {
  if (!collators.has(lang)) collators.set(lang, new Intl.Collator(lang, { sensitivity: 'base', numeric: true }));
  return collators.get(lang).compare(a, b);
}

export function getLang() {
  return lang;
}

const pluralRules = new Map();
/** The language's plural category of a number ('one', 'few', 'many', 'other'…). */
export function pluralOf(count, language = lang) {
  if (!pluralRules.has(language)) pluralRules.set(language, new Intl.PluralRules(language));
  return pluralRules.get(language).select(count);
}

export function t(key, vars) {
  // A count takes the text of its plural category where there is one ("1 commission" is
  // "key.one"); the key itself is the text of every other number.
  if (vars && typeof vars.count === 'number') {
    const category = pluralOf(vars.count);
    if (category !== 'other' && TEXT[lang][`${key}.${category}`] !== undefined) key = `${key}.${category}`;
  }
  let text = TEXT[lang][key];
  if (text === undefined) {
    missingTexts.add(`${lang}:${key}`);
    text = TEXT.en[key] ?? key;
  }
  // The date pattern a message names is the one the fields use now.
  if (text.includes('{pattern}') && !(vars && 'pattern' in vars)) vars = { ...vars, pattern: datePattern() };
  if (vars) text = text.replace(/\{(\w+)\}/g, (m, name) => (name in vars ? String(vars[name]) : m));
  return text;
}

export function stageName(doc, id) {
  const stage = doc.stages.find((s) => s && String(s.id) === String(id));
  if (stage && typeof stage.name === 'string' && stage.name.trim()) return stage.name;
  return TEXT[lang][`stage.${id}`] ?? String(id ?? '');
}

/** Every name a stage goes by: its own, and its built-in name in each language. */
export function stageNames(doc, id) {
  const out = [stageName(doc, id)];
  for (const l of Object.keys(TEXT)) if (TEXT[l][`stage.${id}`] !== undefined) out.push(TEXT[l][`stage.${id}`]);
  return out;
}

/** Built-in types are stored by key and shown translated; anything else is the user's own text. */
export function typeName(type) {
  if (!type) return '';
  return COMMISSION_TYPES.includes(type) ? t(`type.${type}`) : String(type);
}

export function typeKey(text) {
  const clean = String(text || '').trim();
  for (const key of COMMISSION_TYPES) {
    if (clean === key || clean.toLowerCase() === TEXT.en[`type.${key}`].toLowerCase() || clean.toLowerCase() === TEXT.es[`type.${key}`].toLowerCase()) return key;
  }
  return clean;
}

export function dayName(n) {
  return t(`day.${n}`);
}

// Dates are written in the system's own convention when the system speaks the interface's
// language (en-US puts the month first, en-GB the day), else in that language's usual one;
// the user may choose the order instead (app.json "dateOrder").
const DATE_ORDERS = { dmy: ['day', 'month', 'year'], mdy: ['month', 'day', 'year'], ymd: ['year', 'month', 'day'] };
let orderChoice = 'auto';

export function setDateOrder(choice) {
  orderChoice = DATE_ORDERS[choice] ? choice : 'auto';
}

export function dateOrderChoice() {
  return orderChoice;
}

/** The locale dates follow: the system's first one of the interface's language, or that language's usual one. */
export function dateLocale() {
  const system = (navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language]).filter(Boolean);
  // Worked out once for each language and list of system languages: every date shown asks for it.
  const asked = `${lang}|${system.join(',')}`;
  if (localeFound.asked === asked) return localeFound.locale;
  localeFound = { asked, locale: findLocale(system) };
  return localeFound.locale;
}

let localeFound = { asked: '', locale: '' };

function findLocale(system) {
  for (const tag of system) {
    const clean = String(tag).replace(/_/g, '-');
    if (clean.toLowerCase().split('-')[0] !== lang) continue;
    try {
      return Intl.DateTimeFormat.supportedLocalesOf([clean])[0] || clean;
    } catch {
      // Not a tag this engine reads: look further.
    }
  }
  return lang === 'es' ? 'es-ES' : 'en-GB';
}

// Date formats are costly to create, so each one is made once per language and locale.
const formats = new Map();
function format(name, options) {
  const locale = dateLocale();
  const key = `${lang}|${locale}|${name}`;
  let f = formats.get(key);
  if (!f) {
    f = new Intl.DateTimeFormat(locale, options);
    formats.set(key, f);
  }
  return f;
}

const noon = (dateText) => {
  const [y, m, d] = dateText.split('-').map(Number);
  return new Date(y, m - 1, d, 12);
};

/** A month as a heading ("December 2026" / "Diciembre de 2026"): only the first letter is raised. */
export function monthName(year, month) {
  const text = format('month', { month: 'long', year: 'numeric' }).format(new Date(year, month - 1, 1));
  return text.charAt(0).toLocaleUpperCase(dateLocale()) + text.slice(1);
}

/** Short month name of a YYYY-MM text ("Mar" / "mar"). */
export function monthShort(monthText) {
  const [y, m] = monthText.split('-').map(Number);
  return format('monthShort', { month: 'short' }).format(new Date(y, m - 1, 1, 12)).replace('.', '');
}

export function longDate(dateText) {
  return format('long', { weekday: 'short', day: 'numeric', month: 'short', year: 'numeric' }).format(noon(dateText));
}

/** Hours as a number in the interface language ("12,5" / "12.5"). */
export function hoursNumber(ms, digits = 1) {
  const key = `${lang}|hours${digits}`;
  let f = formats.get(key);
  if (!f) {
    f = new Intl.NumberFormat(lang === 'es' ? 'es-ES' : 'en-GB', { minimumFractionDigits: digits, maximumFractionDigits: digits });
    formats.set(key, f);
  }
  return f.format(ms / 3600000);
}

/** A number short enough for a chart's column, in the interface language ("12K" / "12 mil"). */
export function compactNumber(value) {
  const key = `${lang}|compact`;
  let f = formats.get(key);
  if (!f) {
    f = new Intl.NumberFormat(lang === 'es' ? 'es-ES' : 'en-GB', { notation: 'compact', maximumFractionDigits: 1 });
    formats.set(key, f);
  }
  return f.format(value);
}

export function mediumDate(dateText) {
  return format('medium', { day: 'numeric', month: 'short', year: 'numeric' }).format(noon(dateText));
}

export function shortDate(dateText) {
  return format('short', { day: 'numeric', month: 'short' }).format(noon(dateText));
}

export function dateTime(ms) {
  return format('dateTime', { day: 'numeric', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit' }).format(new Date(ms));
}

export function timeOfDay(ms) {
  return format('time', { hour: '2-digit', minute: '2-digit' }).format(new Date(ms));
}

// Dates the user types are written and read in the interface language's own order, whatever
// the system's locale (a date input would follow the system, not the page).
const pad = (n, width = 2) => String(n).padStart(width, '0');

/** The order of day, month and year in date fields, e.g. ['day', 'month', 'year']. */
export function dateOrder() {
  if (orderChoice !== 'auto') return DATE_ORDERS[orderChoice];
  const order = format('numeric', { day: '2-digit', month: '2-digit', year: 'numeric' }).formatToParts(new Date(2026, 11, 20, 12))
    .map((p) => p.type).filter((type) => type === 'day' || type === 'month' || type === 'year');
  return order.length === 3 ? order : DATE_ORDERS.dmy;
}

// Year first is written as in YYYY-MM-DD; the other orders with slashes.
const separatorOf = (order) => (order[0] === 'year' ? '-' : '/');

/** How a date field wants its date written ("mm/dd/yyyy"), with the time after it for timed fields. */
export function datePattern(timed = false) {
  const order = dateOrder();
  const date = order.map((part) => t(`date.${part}`)).join(separatorOf(order));
  return timed ? `${date} ${t('date.time')}` : date;
}

/** A YYYY-MM-DD text as the interface writes dates in fields ("20/12/2026"); '' for none. */
export function numericDate(dateText) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(dateText || '');
  if (!m) return '';
  const parts = { year: m[1], month: m[2], day: m[3] };
  const order = dateOrder();
  return order.map((type) => parts[type]).join(separatorOf(order));
}

/** Date and time of a moment as the interface writes them in fields ("20/12/2026 14:05"). */
export function numericDateTime(ms) {
  const d = new Date(ms);
  return `${numericDate(`${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`)} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

function validDate(y, m, d) {
  const date = new Date(y, m - 1, d, 12);
  return y >= 1000 && date.getFullYear() === y && date.getMonth() === m - 1 && date.getDate() === d;
}

/**
 * Reads a date typed in the interface language's order (any of / - . or space between the
 * parts) or as YYYY-MM-DD: the YYYY-MM-DD text, '' when the field is empty, null when it is no date.
 */
export function parseDate(text) {
  const clean = String(text ?? '').trim();
  if (!clean) return '';
  let y, m, d;
  const iso = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(clean);
  if (iso) {
    [y, m, d] = iso.slice(1).map(Number);
  } else if (/^\d{8}$/.test(clean)) {
    // Digits only ("15012027"): two for the day and the month, four for the year, in the fields' order.
    const parts = {};
    let at = 0;
    for (const type of dateOrder()) {
      const width = type === 'year' ? 4 : 2;
      parts[type] = Number(clean.slice(at, at + width));
      at += width;
    }
    ({ year: y, month: m, day: d } = parts);
  } else {
    const nums = /^(\d{1,4})[/.\- ]+(\d{1,2})[/.\- ]+(\d{1,4})$/.exec(clean);
    if (!nums) return null;
    const parts = {};
    dateOrder().forEach((type, i) => { parts[type] = Number(nums[i + 1]); });
    ({ year: y, month: m, day: d } = parts);
  }
  if (!validDate(y, m, d)) return null;
  return `${pad(y, 4)}-${pad(m)}-${pad(d)}`;
}

/** Reads a date and a time (hh:mm, 24 hours) as local time in ms; NaN when they are none. */
export function parseDateTime(text) {
  const m = /^(.+?)[T ,]+(\d{1,2})[:.](\d{2})$/.exec(String(text ?? '').trim());
  if (!m) return NaN;
  const date = parseDate(m[1]);
  const [h, mi] = [Number(m[2]), Number(m[3])];
  if (!date || h > 23 || mi > 59) return NaN;
  const [y, mo, d] = date.split('-').map(Number);
  return new Date(y, mo - 1, d, h, mi).getTime();
}

/** The message for a number the user typed that was refused (`kind` 'amount' or 'hours'; see parseDecimal). */
export function numberProblem(kind, { error, vars = {} }, currency = '') {
  if (error === 'decimals' && kind === 'amount' && vars.n === 0) return t('amount.decimals0', { currency });
  const max = vars.max !== undefined ? new Intl.NumberFormat(numberLocale(lang)).format(vars.max) : '';
  return t(`${kind}.${error}`, { ...vars, max, currency });
}
