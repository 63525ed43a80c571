// Invoices and receipts made from the recorded payments, numbered from sequences kept in the
// profile document. A number, once issued, names one document for good: what was issued is
// kept with its number (`snapshot`), so issuing the same commission or period again gives the
// very same document. When its amounts have changed since, it is replaced openly: a rectifying
// document with the next number of the same series cancels it whole, then a new one follows.
import { addDays, isDate } from './util.js';
import { currencyDigits } from './money.js';
import { commissions, currencyOf, paymentsOf } from './model.js';
import { commissionFigures, deliveredOn, paymentCents } from './ledger.js';

// Days from an invoice's issue to its due date, unless the settings say otherwise.
export const DUE_DAYS = 14;

/** The usable tax lines of a list: a name, a rate from 0 to 100 and whether it is added or withheld. */
export function taxesOf(list) {
  return (Array.isArray(list) ? list : []).filter((x) => x && typeof x.name === 'string' && typeof x.rate === 'number' && x.rate >= 0 && x.rate <= 100
    && (x.mode === 'add' || x.mode === 'withhold')).map(({ name, rate, mode }) => ({ name, rate, mode }));
}

/**
 * The tax lines of an invoice on a base (cents): each amount rounded to the currency's minor
 * unit (whole yen for JPY), and the total to pay summed from the base and the lines shown.
 */
export function taxLines(base, taxes, currency) {
  const unit = 10 ** (2 - currencyDigits(currency));
  const lines = taxesOf(taxes).map((x) => ({ ...x, amount: Math.round((base * x.rate) / 100 / unit) * unit }));
  const total = lines.reduce((sum, x) => sum + (x.mode === 'add' ? x.amount : -x.amount), base);
  return { lines, total };
}

/** The invoicing settings of a document, with their defaults (nothing is written). */
export function invoicing(doc) {
  const v = doc.invoicing && typeof doc.invoicing === 'object' && !Array.isArray(doc.invoicing) ? doc.invoicing : {};
  const count = (n) => (Number.isInteger(n) && n >= 1 ? n : 1);
  return {
    name: typeof v.name === 'string' ? v.name : '',
    contact: typeof v.contact === 'string' ? v.contact : '',
    note: typeof v.note === 'string' ? v.note : '',
    prefix: typeof v.prefix === 'string' ? v.prefix : '',
    taxId: typeof v.taxId === 'string' ? v.taxId : '',
    dueDays: Number.isInteger(v.dueDays) && v.dueDays >= 0 && v.dueDays <= 365 ? v.dueDays : DUE_DAYS,
    taxes: taxesOf(v.taxes),
    next: count(v.next),
    receiptNext: count(v.receiptNext),
    issued: Array.isArray(v.issued) ? v.issued.filter((x) => x && typeof x === 'object' && typeof x.number === 'string') : [],
  };
}

/** The document's invoicing record, made when missing; members of other versions are kept. */
export function invoicingRecord(doc) {
  if (!doc.invoicing || typeof doc.invoicing !== 'object' || Array.isArray(doc.invoicing)) {
    if (doc.invoicing !== undefined && doc.invoicing !== null) doc.invoicingUnreadable = doc.invoicing;
    doc.invoicing = {};
  }
  const clean = invoicing(doc);
  for (const key of ['next', 'receiptNext']) doc.invoicing[key] = clean[key];
  if (!Array.isArray(doc.invoicing.issued)) doc.invoicing.issued = [];
  return doc.invoicing;
}

export const numberText = (kind, prefix, n) => `${kind === 'receipt' ? 'R' : ''}${prefix}${String(n).padStart(4, '0')}`;

/** The number the next document of a kind would take ("2026-0007"), skipping numbers already used. */
export function nextNumber(doc, kind) {
  const v = invoicing(doc);
  const used = new Set(v.issued.map((x) => x.number));
  let n = kind === 'receipt' ? v.receiptNext : v.next;
  while (used.has(numberText(kind, v.prefix, n))) n += 1;
  return { n, number: numberText(kind, v.prefix, n) };
}

/** The scope of a document: one commission, or a client over a period. */
export const scopeOf = ({ commission, client, from, to }) => (commission ? `c:${commission.id}` : `k:${client}|${from}|${to}`);

/** The document of a kind in force for a scope (not cancelled, not itself a rectification), or null. */
export function issuedFor(doc, kind, scope) {
  return invoicing(doc).issued.find((x) => x.kind === kind && x.scope === scope && !x.cancelledBy && !x.rectifies) || null;
}

/** Takes the next number of a kind into the record, kept in the document with what it names. */
function take(doc, kind, fields) {
  const rec = invoicingRecord(doc);
  const { n, number } = nextNumber(doc, kind);
  rec[kind === 'receipt' ? 'receiptNext' : 'next'] = n + 1;
  const entry = { number, kind, ...fields, at: Date.now() };
  rec.issued.push(entry);
  return entry;
}

/** The commissions of a client (by record or by name) that a period's document covers. */
export function clientCommissions(doc, client, from, to, kind) {
  return commissions(doc).filter((c) => {
    if (!((client.id && c.clientId === client.id) || String(c.client || '') === client.name)) return false;
    const paid = paymentsOf(c).some((p) => isDate(p.date) && p.date >= from && p.date <= to);
    if (kind === 'receipt') return paid;
    const delivered = deliveredOn(c);
    return paid || (delivered && delivered >= from && delivered <= to);
  });
}

/**
 * What a document shows, taken from the profile as it is now: the issuer, the client, the
 * items with their prices, and the payments (a receipt for a period lists only the period's).
 * Amounts in cents. This is what is kept with the number once it is issued.
 */
export function snapshotOf(doc, { kind, items, client, from = '', to = '' }, todayText = '') {
  const inv = invoicing(doc);
  const inPeriod = (p) => !from || (isDate(p.date) && p.date >= from && p.date <= to);
  const payments = [];
  const lines = items.map((c) => {
    const f = commissionFigures(doc, c);
    const currency = currencyOf(doc, c);
    for (const p of paymentsOf(c)) {
      if (kind === 'receipt' && !inPeriod(p)) continue;
      payments.push({ date: isDate(p.date) ? p.date : '', title: String(c.title || ''), kind: p.kind === 'deposit' ? 'deposit' : 'instalment', amount: paymentCents(p), currency });
    }
    return { id: String(c.id), title: String(c.title || ''), type: String(c.type || ''), delivered: deliveredOn(c), price: f.price, paid: f.paid, currency };
  });
  payments.sort((a, b) => a.date.localeCompare(b.date));
  const text = (x) => (typeof x === 'string' ? x : '');
  return {
    issuer: { name: inv.name, contact: inv.contact, note: inv.note, taxId: inv.taxId },
    client: { name: text(client.legalName).trim() || String(client.name || ''), contact: text(client.address).trim() || String(client.contact || ''), taxId: text(client.taxId) },
    from, to, items: lines, payments,
    // Receipts acknowledge money received: only invoices carry taxes and a due date.
    ...(kind === 'invoice' ? { taxes: inv.taxes, due: isDate(todayText) ? addDays(todayText, inv.dueDays) : '' } : {}),
  };
}

/** The amounts of a snapshot, as one comparable text: what may not change under an issued number. */
export function amountsKey(snapshot) {
  const s = snapshot && typeof snapshot === 'object' ? snapshot : {};
  const items = Array.isArray(s.items) ? s.items.map((x) => [x.id, x.currency, x.price, x.paid]) : [];
  const payments = Array.isArray(s.payments) ? s.payments.map((x) => [x.date, x.currency, x.amount]) : [];
  // Documents kept before invoices had taxes have none.
  const taxes = taxesOf(s.taxes).map((x) => [x.name, x.rate, x.mode]);
  return JSON.stringify(taxes.length ? [items, payments, taxes] : [items, payments]);
}

/**
 * What issuing a document of a scope means now: { action: 'new' } when none is in force;
 * { action: 'same', entry } when the one in force still holds the same amounts (or was issued
 * before documents were kept, and is kept from now on as it is); { action: 'changed', entry }
 * when its amounts differ from `fresh`, which asks the user before anything is numbered.
 */
export function planIssue(doc, kind, scope, fresh) {
  const entry = issuedFor(doc, kind, scope);
  if (!entry) return { action: 'new' };
  if (!entry.snapshot) return { action: 'same', entry, adopt: true };
  return amountsKey(entry.snapshot) === amountsKey(fresh) ? { action: 'same', entry } : { action: 'changed', entry };
}

/** Issues a new document of a scope with the amounts of `snapshot`; returns its entry. */
export function issueNew(doc, kind, scope, snapshot, todayText) {
  return take(doc, kind, { scope, date: todayText, snapshot });
}

/**
 * Replaces a document whose amounts changed: a rectifying document (next number, same series)
 * that cancels `entry` whole, then a new document for the new amounts. Returns both entries.
 */
export function replaceIssued(doc, entry, snapshot, todayText) {
  const credit = take(doc, entry.kind, { scope: entry.scope, date: todayText, rectifies: entry.number, rectifiesDate: entry.date, snapshot: entry.snapshot });
  entry.cancelledBy = credit.number;
  const fresh = take(doc, entry.kind, { scope: entry.scope, date: todayText, snapshot });
  return { credit, fresh };
}

/** A file name made of the number: letters, digits, "-" and "_" only. */
export function fileNameFor(kind, number) {
  return `${kind}-${String(number).replace(/[^A-Za-z0-9_-]+/g, '_') || 'document'}.html`;
}
