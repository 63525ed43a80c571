// The commission dialog: each field's rule of what it takes (`fields[name]`), typing and
// changes in it, and the actions on one commission and its sessions, payments and revisions.
import { today } from '../util.js';
import { HOURS_MAX, parseAmount, parseDecimal } from '../money.js';
import { currencyOf, lastStage, readCurrency, readTitle, stageIds, stageOf } from '../model.js';
import { getLang, numberProblem, numericDate, parseDate, t, typeKey } from '../i18n.js';
import { commit, commitQuiet, runningCommission, state, toggleTimer } from '../store.js';
import { setFieldValue } from '../fields.js';
import { offerUndo } from '../undo.js';
import { $, forgetScroll, render, scheduleRender } from './render.js';
import { confirmDialog, toast } from './dialogs.js';
import { acceptField, commissionOf, confirmPastDeadline, ensureClient, moveStage, refuseField, removeItem, showTitleCount } from './editing.js';

/**
 * How each field of the dialog is applied: '' when the value was taken, otherwise the message
 * saying why it was refused; a refused value leaves the stored one as it was.
 */
export const fields = {
  title: (c, value) => {
    const read = readTitle(value);
    if (read.error) return t(read.error, read.vars);
    c.title = read.value;
    return '';
  },
  client: (c, value) => {
    const rec = ensureClient(value);
    c.client = rec ? rec.name : '';
    c.clientId = rec ? rec.id : null;
    if (rec && rec.currency && !(Array.isArray(c.payments) && c.payments.length)) c.currency = rec.currency;
    return '';
  },
  type: (c, value) => { c.type = typeKey(value); return ''; },
  deadline: (c, value) => {
    const date = parseDate(value);
    if (date === null) return t('date.invalid');
    c.deadline = date;
    return '';
  },
  price: (c, value) => {
    const read = parseAmount(value, getLang(), currencyOf(state.doc, c));
    if (read.error) return numberProblem('amount', read, currencyOf(state.doc, c));
    c.price = read.value ?? 0;
    return '';
  },
  estimateHours: (c, value) => {
    const read = parseDecimal(value, getLang(), { max: HOURS_MAX, decimals: 2 });
    if (read.error) return numberProblem('hours', read);
    c.estimateHours = read.value ?? 0;
    return '';
  },
  revisionsIncluded: (c, value) => {
    const n = value.trim() === '' ? 0 : Number(value);
    if (!Number.isInteger(n) || n < 0 || n > 1000) return t('count.invalid');
    c.revisionsIncluded = n;
    return '';
  },
  currency: (c, value) => {
    const read = readCurrency(value);
    if (read.error) return t(read.error, read.vars);
    c.currency = read.value;
    return '';
  },
  tags: (c, value) => { c.tags = [...new Set(value.split(',').map((x) => x.trim().replace(/^#/, '')).filter(Boolean))]; return ''; },
  links: (c, value) => { c.links = value.split(/\r?\n/).map((x) => x.trim()).filter(Boolean); return ''; },
  notes: (c, value) => { c.notes = value; return ''; },
};

/** Applies one field of the dialog (custom fields are "x:<id>"); returns '' or why it was refused. */
function setField(c, field, el) {
  if (field.startsWith('x:')) return setFieldValue(state.doc, c, field.slice(2), el.value, getLang());
  return Object.hasOwn(fields, field) ? fields[field](c, el.value) : t('count.invalid');
}

/**
 * Saved as the user types, so nothing is lost if the window closes mid-edit; the client
 * record is only looked up or made once the field is left.
 */
export function fieldTyped(el) {
  const c = commissionOf(el);
  if (!c) return;
  if (el.dataset.field === 'title') showTitleCount(el);
  if (el.dataset.field === 'client') {
    c.client = el.value.trim();
    commitQuiet(c);
  } else if (!setField(c, el.dataset.field, el)) {
    acceptField(el);
    commitQuiet(c);
  }
}

/** A field of the dialog left or picked: taken, or refused with its message beside it. */
export function fieldChanged(el) {
  const c = commissionOf(el);
  if (!c) return;
  const field = el.dataset.field;
  if (field === 'stage') { moveStage(c, el.value); return; }
  if (field === 'deadline') { changeDeadline(c, el); return; }
  const problem = setField(c, field, el);
  if (problem) { refuseField(el, problem); return; }
  acceptField(el);
  commit(c);
}

async function changeDeadline(c, el) {
  const date = parseDate(el.value);
  if (date === null) { refuseField(el, t('date.invalid')); return; }
  acceptField(el);
  if (date === (c.deadline || '')) return;
  if (date && date < today() && !(await confirmPastDeadline(date))) {
    el.value = numericDate(c.deadline || '');
    return;
  }
  c.deadline = date;
  commit(c);
}

// How long after a stage arrow moved a card a click on another card's arrow counts as the same gesture.
const STEP_GUARD_MS = 500;
let lastStep = null; // { id, at, focus } of the latest move by a stage arrow, and where it left the focus

/**
 * The dialog as it opens: at its top, the title focused with the caret after it. Its boxes are
 * kept between openings, so the last one's scroll place and selection would come back.
 */
function showFromTop() {
  const dialog = $('#detail');
  for (const el of [dialog, dialog.querySelector('.dialog-body')]) if (el) { el.scrollTop = 0; forgetScroll(el); }
  const title = $('#d-title');
  if (!title) return;
  title.focus({ preventScroll: true });
  title.setSelectionRange(title.value.length, title.value.length);
}

export const commissionActions = {
  timer: (el) => { const c = commissionOf(el); if (c) toggleTimer(c); },
  open: (el) => { state.selected = el.dataset.c; state.editSession = null; state.detailError = null; state.fieldErrors = {}; render(); showFromTop(); },
  'close-detail': () => $('#detail').close(),
  'stage-step': (el, event) => {
    const c = commissionOf(el);
    if (!c) return;
    // A moved card leaves its place to the next one: a quick second click meant for the moved
    // card would land on another card's arrow, and is ignored.
    const now = performance.now();
    if (event && event.detail > 0 && lastStep && lastStep.id !== c.id && now - lastStep.at < STEP_GUARD_MS) {
      // The press gave the other card's arrow the focus: it goes back to the moved card.
      document.querySelector(lastStep.focus)?.focus({ preventScroll: true });
      return;
    }
    const ids = stageIds(state.doc);
    const next = ids[ids.indexOf(stageOf(state.doc, c)) + Number(el.dataset.step)];
    if (!next) return;
    // The redraw keeps the focus on the pressed arrow, now in the moved card's new column.
    lastStep = { id: c.id, at: now, focus: `[data-drag="${CSS.escape(c.id)}"] [data-action="stage-step"][data-step="${el.dataset.step}"]` };
    moveStage(c, next);
  },
  'mark-done': (el) => { const c = commissionOf(el); if (c) moveStage(c, lastStage(state.doc)); },
  reopen: (el) => {
    const c = commissionOf(el);
    if (!c) return;
    const ids = stageIds(state.doc);
    const last = ids[ids.length - 1];
    const current = stageOf(state.doc, c);
    // Back to the stage it was delivered from; delivered before that was noted, to the stage before delivery.
    const from = ids.includes(c.deliveredFrom) && c.deliveredFrom !== last ? c.deliveredFrom : ids[Math.max(0, ids.length - 2)];
    moveStage(c, current === last ? from : current);
  },
  'delete-commission': async (el) => {
    const c = commissionOf(el);
    const title = c && (c.title || t('commission.untitled'));
    if (!c || !(await confirmDialog(t('detail.deleteConfirm', { title }), t('detail.delete')))) return;
    if (runningCommission() === c) toggleTimer(c);
    const list = state.doc.commissions;
    list.splice(list.indexOf(c), 1);
    state.selected = null;
    commit();
    offerUndo(t('undo.commission', { title }));
  },
  'session-edit': (el) => { state.editSession = Number(el.dataset.index); scheduleRender(); },
  'session-cancel': () => { state.editSession = null; state.detailError = null; scheduleRender(); },
  'session-remove': (el) => { state.editSession = null; removeItem(el, 'sessions', 'session', 'undo.session'); },
  'payment-remove': (el) => removeItem(el, 'payments', 'payment', 'undo.payment'),
  'revision-remove': (el) => removeItem(el, 'revisions', 'revision', 'undo.revision'),
  copy: async (el) => {
    try { await navigator.clipboard.writeText(el.dataset.text); toast(t('detail.copied')); } catch { /* clipboard not allowed */ }
  },
};
