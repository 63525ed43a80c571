// Custom fields of a profile: the user's own details for every commission (a text, a number,
// a link or a choice among options). The definitions live in the profile document, each
// commission keeps its values under the definitions' ids.
import { uid } from './util.js';
import { parseDecimal, decimalText } from './money.js';
import { t } from './i18n.js';

export const FIELD_KINDS = ['text', 'number', 'link', 'choice'];
export const FIELDS_MAX = 30;
const NAME_MAX = 60;
const TEXT_MAX = 500;
const NUMBER_MAX = 1e12;

/** The usable definitions of a document's custom fields, in their order. */
export function fieldsOf(doc) {
  if (!Array.isArray(doc.fields)) return [];
  return doc.fields.filter((f) => f && typeof f === 'object' && typeof f.id === 'string' && f.id && typeof f.name === 'string' && FIELD_KINDS.includes(f.kind))
    .map((f) => ({ ...f, options: f.kind === 'choice' && Array.isArray(f.options) ? f.options.filter((o) => typeof o === 'string' && o) : [] }));
}

export function valueOf(c, id) {
  const v = c.fields && typeof c.fields === 'object' && !Array.isArray(c.fields) ? c.fields[id] : undefined;
  return v === undefined || v === null ? '' : v;
}

/** Options typed one a line (or separated by commas), cleaned and without repeats. */
export function optionsFrom(text) {
  return [...new Set(String(text || '').split(/\r?\n|,/).map((x) => x.trim()).filter(Boolean))].slice(0, 50);
}

/** A link as stored: an http(s) address; a bare "example.com/x" gets https. Null when it is none. */
export function linkFrom(text) {
  let s = String(text || '').trim();
  if (!s) return '';
  if (!/^[a-z][a-z0-9+.-]*:/i.test(s) && /^[^\s/]+\.[^\s/]+/.test(s)) s = `https://${s}`;
  try {
    const url = new URL(s);
    return url.protocol === 'http:' || url.protocol === 'https:' ? s : null;
  } catch {
    return null;
  }
}

/** A field's value as the dialog's field shows it. */
export function shownValue(def, value, lang) {
  if (def.kind === 'number') return typeof value === 'number' ? decimalText(value, lang, 4) || '0' : '';
  return String(value);
}

/** A field's value in an export: numbers with a plain ".", everything else as it is. */
export function exportValue(def, value) {
  return def.kind === 'number' && typeof value === 'number' ? value : String(value);
}

/**
 * Sets a commission's value of a field from what the user typed; returns '' or the message
 * saying why it was refused (the stored value then stays as it was).
 */
export function setFieldValue(doc, c, id, text, lang) {
  const def = fieldsOf(doc).find((f) => f.id === id);
  if (!def) return t('fields.gone');
  let value;
  const s = String(text ?? '');
  if (def.kind === 'text') {
    if (s.length > TEXT_MAX) return t('fields.tooLong', { max: TEXT_MAX });
    value = s;
  } else if (def.kind === 'number') {
    const negative = /^\s*[-\u2212]/.test(s);
    const read = parseDecimal(negative ? s.trim().slice(1) : s, lang, { max: NUMBER_MAX, decimals: 4 });
    if (read.error) return t('fields.number');
    value = read.value === null ? '' : (negative ? -read.value : read.value);
  } else if (def.kind === 'link') {
    value = linkFrom(s);
    if (value === null) return t('fields.link');
  } else {
    value = s && def.options.includes(s) ? s : '';
    if (s && !value) return t('fields.choice');
  }
  if (!c.fields || typeof c.fields !== 'object' || Array.isArray(c.fields)) c.fields = {};
  if (value === '') delete c.fields[id];
  else c.fields[id] = value;
  return '';
}

function fieldList(doc) {
  if (!Array.isArray(doc.fields)) {
    if (doc.fields !== undefined && doc.fields !== null) doc.fieldsUnreadable = doc.fields;
    doc.fields = [];
  }
  return doc.fields;
}

function nameProblem(doc, name, except = '') {
  const clean = String(name || '').trim();
  if (!clean) return 'fields.needName';
  if (clean.length > NAME_MAX) return 'fields.nameTooLong';
  if (fieldsOf(doc).some((f) => f.id !== except && f.name.toLowerCase() === clean.toLowerCase())) return 'fields.exists';
  return '';
}

/** Adds a field definition; returns '' or the reason key. */
export function addField(doc, { name, kind, options }) {
  const problem = nameProblem(doc, name);
  if (problem) return problem;
  if (!FIELD_KINDS.includes(kind)) return 'fields.kind.bad';
  if (fieldsOf(doc).length >= FIELDS_MAX) return 'fields.tooMany';
  const list = kind === 'choice' ? optionsFrom(options) : [];
  if (kind === 'choice' && !list.length) return 'fields.needOptions';
  fieldList(doc).push({ id: uid('f'), name: String(name).trim(), kind, ...(kind === 'choice' ? { options: list } : {}) });
  return '';
}

/** Renames a field or changes a choice's options; returns '' or the reason key. */
export function changeField(doc, id, what, text) {
  const def = fieldList(doc).find((f) => f && f.id === id);
  if (!def) return 'fields.gone';
  if (what === 'name') {
    const problem = nameProblem(doc, text, id);
    if (problem) return problem;
    def.name = String(text).trim();
  } else if (what === 'options' && def.kind === 'choice') {
    const list = optionsFrom(text);
    if (!list.length) return 'fields.needOptions';
    def.options = list;
  }
  return '';
}

/** Removes a field and every commission's value of it; returns the commissions that changed. */
export function removeField(doc, id) {
  const list = fieldList(doc);
  const i = list.findIndex((f) => f && f.id === id);
  if (i < 0) return [];
  list.splice(i, 1);
  const touched = [];
  for (const c of doc.commissions) {
    if (c && c.fields && typeof c.fields === 'object' && id in c.fields) {
      delete c.fields[id];
      touched.push(c);
    }
  }
  return touched;
}

/** How many commissions have a value of a field. */
export function usesOf(doc, id) {
  return doc.commissions.filter((c) => c && valueOf(c, id) !== '').length;
}
