// Amounts and other decimal numbers as the user types and reads them: in the interface
// language's own separators. A text that cannot be read is refused with a reason, so that it
// never reaches the document as a guess (an empty field, 0 or a number read wrongly).

export const AMOUNT_MAX = 10000000;
export const HOURS_MAX = 10000;

// The language's decimal and grouping separators; a plain "." is read as a decimal point too.
const SEPARATORS = { es: { decimal: ',', group: '.' }, en: { decimal: '.', group: ',' } };
const NUMBER_LOCALE = { es: 'es-ES', en: 'en-GB' };

/** Three letters A–Z in either case: the shape of a currency code. */
export const isCurrencyShape = (text) => /^[A-Za-z]{3}$/.test(String(text ?? ''));

export const numberLocale = (lang) => NUMBER_LOCALE[lang] || NUMBER_LOCALE.en;

const digitsCache = new Map();
/** How many decimals a currency's amounts have (0 for JPY), at most 2 since amounts are kept in cents. */
export function currencyDigits(currency) {
  const code = String(currency || 'EUR').toUpperCase();
  let n = digitsCache.get(code);
  if (n === undefined) {
    try {
      n = new Intl.NumberFormat('en', { style: 'currency', currency: code }).resolvedOptions().maximumFractionDigits;
    } catch {
      n = 2;
    }
    n = Math.min(2, n);
    digitsCache.set(code, n);
  }
  return n;
}

const GROUPED = { ',': /^\d{1,3}(,\d{3})+$/, '.': /^\d{1,3}(\.\d{3})+$/ };

/** The digits of an integer part written with or without the grouping separator; null if the groups are wrong. */
function integerDigits(text, group) {
  if (/^\d+$/.test(text)) return text;
  return GROUPED[group].test(text) ? text.split(group).join('') : null;
}

/**
 * Reads a decimal number typed in the interface language. Returns { value } (value null for
 * an empty field) or { error, vars } with the reason: 'unreadable', 'negative', 'tooLarge' or
 * 'decimals'.
 */
export function parseDecimal(text, lang, { max = AMOUNT_MAX, decimals = 2, currency = '' } = {}) {
  let s = String(text ?? '').normalize('NFKC').trim();
  // A currency sign, or the amount's own currency code, typed or pasted with it ("12,50 €", "EUR 40").
  s = s.replace(/^\p{Sc}\s*/u, '').replace(/\s*\p{Sc}$/u, '');
  if (isCurrencyShape(currency)) {
    const code = currency.toUpperCase();
    if (s.slice(0, 3).toUpperCase() === code) s = s.slice(3);
    if (s.slice(-3).toUpperCase() === code) s = s.slice(0, -3);
  }
  s = s.trim();
  if (!s) return { value: null };
  let negative = false;
  if (/^[-\u2212]/.test(s)) {
    negative = true;
    s = s.slice(1).trim();
  }
  // Spaces between groups of three digits ("1 234,50") are grouping in both languages.
  if (/^\d{1,3}( \d{3})+([.,]\d*)?$/.test(s)) s = s.replace(/ /g, '');
  const { decimal, group } = SEPARATORS[lang] || SEPARATORS.en;
  if (!/^[\d.,]+$/.test(s) || !/\d/.test(s)) return { error: 'unreadable' };
  let whole, fraction = '';
  if (s.includes(decimal)) {
    const parts = s.split(decimal);
    if (parts.length !== 2 || !/^\d*$/.test(parts[1])) return { error: 'unreadable' };
    whole = parts[0] === '' ? '0' : integerDigits(parts[0], group);
    fraction = parts[1];
  } else if (GROUPED[group].test(s)) {
    whole = s.split(group).join('');
  } else if (group === '.' && /^\d*\.\d*$/.test(s)) {
    // Spanish: a single "." that cannot be grouping is the plain decimal point.
    [whole, fraction] = s.split('.');
    whole = whole || '0';
  } else {
    whole = integerDigits(s, group);
  }
  if (whole === null || whole === undefined) return { error: 'unreadable' };
  if (negative) return { error: 'negative' };
  if (fraction.length > decimals) return { error: 'decimals', vars: { n: decimals } };
  const value = Number(`${whole}.${fraction || '0'}`);
  if (!Number.isFinite(value)) return { error: 'unreadable' };
  if (value > max) return { error: 'tooLarge', vars: { max } };
  return { value: Math.round(value * 10 ** decimals) / 10 ** decimals };
}

/** Reads an amount of money in a currency: at most that currency's decimals, 0 to AMOUNT_MAX. */
export function parseAmount(text, lang, currency) {
  return parseDecimal(text, lang, { max: AMOUNT_MAX, decimals: currencyDigits(currency), currency });
}

const plainFormats = new Map();
function plainFormat(lang, digits) {
  const key = `${lang}|${digits}`;
  let f = plainFormats.get(key);
  if (!f) {
    f = new Intl.NumberFormat(numberLocale(lang), { minimumFractionDigits: digits, maximumFractionDigits: digits });
    plainFormats.set(key, f);
  }
  return f;
}

/** An amount as a field shows it, without the currency sign ("1234,50" / "1,234.50"); '' for none. */
export function amountText(value, lang, currency) {
  const n = Number(value);
  if (!Number.isFinite(n) || n === 0) return '';
  return plainFormat(lang, currencyDigits(currency)).format(n);
}

/** What an empty amount field shows as its hint ("0,00" / "0.00"). */
export function amountHint(lang, currency) {
  return plainFormat(lang, currencyDigits(currency)).format(0);
}

/** A decimal number as a field shows it, with only the decimals it has ("12,5" / "12.5"). */
export function decimalText(value, lang, digits = 2) {
  const n = Number(value);
  if (!Number.isFinite(n) || n === 0) return '';
  const key = `${lang}|upto${digits}`;
  let f = plainFormats.get(key);
  if (!f) {
    f = new Intl.NumberFormat(numberLocale(lang), { maximumFractionDigits: digits, useGrouping: false });
    plainFormats.set(key, f);
  }
  return f.format(n);
}

const moneyFormats = new Map();
/** An amount with its currency in the interface language ("12,50 €" / "€12.50"). */
export function money(amount, currency, lang) {
  const key = `${lang}|${currency}`;
  let fmt = moneyFormats.get(key);
  if (fmt === undefined) {
    try {
      fmt = new Intl.NumberFormat(numberLocale(lang), { style: 'currency', currency: currency || 'EUR' });
    } catch {
      fmt = null;
    }
    moneyFormats.set(key, fmt);
  }
  const n = Number(amount) || 0;
  return fmt ? fmt.format(n) : `${n.toFixed(2)} ${currency || ''}`.trim();
}

/**
 * Reads the fee of a payment of `payment` (a number): an amount in its currency, or a
 * percentage of the payment ("5 %", "5%"), rounded to the currency's decimals. Returns
 * { value } (null for none) or { error, vars } where an error of the amount itself comes
 * with `amount: true` (its message is the amount's), else it is 'fee.percent' or 'fee.over'.
 */
export function readFee(text, lang, currency, payment) {
  const s = String(text ?? '').normalize('NFKC').trim();
  if (!s) return { value: null };
  const percent = s.match(/^(.*?)\s*%$/);
  if (percent) {
    const read = parseDecimal(percent[1], lang, { max: 1000, decimals: 2 });
    if (read.error || read.value === null) return { error: 'fee.percent' };
    if (read.value > 100) return { error: 'fee.over' };
    const unit = 10 ** currencyDigits(currency);
    return { value: Math.round((payment * read.value * unit) / 100) / unit };
  }
  const read = parseAmount(s, lang, currency);
  if (read.error) return { ...read, amount: true };
  return read.value > payment ? { error: 'fee.over' } : read;
}

export const METHOD_MAX = 60;

/**
 * Reads an exchange rate: how many units of the home currency one unit of another gave, more
 * than 0 with up to 6 decimals. Returns { value } (null for an empty field) or { error } with
 * 'rate.notPositive' or 'rate.unreadable'.
 */
export function readRate(text, lang) {
  const read = parseDecimal(text, lang, { max: 1000000, decimals: 6 });
  if (read.error === 'negative') return { error: 'rate.notPositive' };
  if (read.error) return { error: 'rate.unreadable' };
  if (read.value === 0) return { error: 'rate.notPositive' };
  return read;
}

/** Reads a tax rate in percent ("21", "15 %", "7,5"): 0 to 100. Returns { value } or { error }. */
export function readTaxRate(text, lang) {
  const s = String(text ?? '').normalize('NFKC').trim().replace(/\s*%$/, '');
  const read = parseDecimal(s, lang, { max: 1000, decimals: 3 });
  if (read.error || read.value === null) return { error: 'tax.unreadable' };
  return read.value > 100 ? { error: 'tax.over' } : read;
}
