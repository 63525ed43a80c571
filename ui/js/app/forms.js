// The page's forms, one entry of `forms[kind]` each (the form's data-form): the quick add, the
// dialog's sessions, payments and revisions, custom fields, clients, profiles and client documents.
import { cents, duration, isDate, money, uid, today } from '../util.js';
import { METHOD_MAX, parseAmount, readFee, readRate } from '../money.js';
import { balanceCents, checkSession, clientByName, clientList, currencyOf, newCommission, openCommissions, readTitle } from '../model.js';
import { getLang, numberProblem, parseDate, parseDateTime, t } from '../i18n.js';
import { commit, createProfile, state, switchProfile } from '../store.js';
import { addField } from '../fields.js';
import { scheduleRender } from './render.js';
import { confirmDialog, toast } from './dialogs.js';
import { commissionOf, confirmPastDeadline, ensureClient } from './editing.js';
import { issueDocument } from './transfer.js';
import { addRate, addTax } from './rates.js';

// Longer than this, a session is more often a typing slip (a wrong day or hour) than a real one.
const LONG_SESSION_MS = 10 * 3600000;

// The commission a form of the dialog belongs to (its data-c).
const formCommission = (form) => (form.dataset.c ? commissionOf(form) : null);
const untouch = (form) => { for (const el of form.elements) delete el.dataset.touched; };

export const forms = {
  'quick-add': async (form) => {
    const read = readTitle(form.elements.title.value);
    if (!read.value || read.error) {
      toast(read.error ? t(read.error, read.vars) : t('quick.needTitle'));
      form.elements.title.focus();
      return;
    }
    const title = read.value;
    const deadline = parseDate(form.elements.deadline.value);
    if (deadline === null) {
      toast(t('date.invalid'));
      form.elements.deadline.focus();
      return;
    }
    if (deadline && deadline < today() && !(await confirmPastDeadline(deadline))) {
      form.elements.deadline.focus();
      return;
    }
    const rec = ensureClient(form.elements.client.value);
    const c = newCommission(state.doc, {
      title, client: rec ? rec.name : '', clientId: rec ? rec.id : null, deadline: isDate(deadline) ? deadline : '',
      currency: (rec && rec.currency) || state.doc.settings.currency || 'EUR',
    });
    state.doc.commissions.push(c);
    commit(c);
    form.reset();
    const full = openCommissions(state.doc).length > Number(state.doc.settings.slots);
    toast(full ? `${t('quick.added')} · ${t('slots.full')}` : t('quick.added'));
    form.elements.title.focus();
  },
  'field-add': (form) => {
    const e = form.elements;
    state.fieldsError = addField(state.doc, { name: e.name.value, kind: e.kind.value, options: e.options.value });
    if (state.fieldsError) { scheduleRender(); return; }
    untouch(form);
    form.reset();
    commit();
  },
  'client-doc': (form) => {
    const client = clientList(state.doc).find((x) => x.id === form.dataset.client);
    const [from, to] = [parseDate(form.elements.from.value), parseDate(form.elements.to.value)];
    state.docError = !from || !to ? 'date.invalid' : from > to ? 'report.backwards' : '';
    if (client && !state.docError) {
      issueDocument(form.elements.kind.value, { client, from, to }).then((problem) => { state.docError = problem; scheduleRender(); });
    }
    scheduleRender();
  },
  'client-add': (form) => {
    const name = form.elements.name.value.trim();
    if (!name) return;
    if (clientByName(state.doc, name)) { toast(t('clients.exists')); return; }
    const rec = ensureClient(name);
    state.client = rec.id;
    // Emptied for the next name: a touched field would otherwise keep its text through the redraw.
    untouch(form);
    form.reset();
    commit();
  },
  'profile-add': (form) => {
    const id = createProfile(form.elements.name.value);
    if (id) switchProfile(id);
  },
  'rate-add': addRate,
  'tax-add': addTax,
  'session-add': (form) => saveSession(form, 'session-add'),
  'session-edit': (form) => saveSession(form, 'session-edit'),
  'payment-add': async (form) => {
    const c = formCommission(form);
    if (!c) return;
    const currency = currencyOf(state.doc, c);
    const read = parseAmount(form.elements.amount.value, getLang(), currency);
    const date = parseDate(form.elements.date.value);
    let problem = null;
    if (read.error) problem = { field: 'amount', message: numberProblem('amount', read, currency) };
    else if (read.value === null) problem = { field: 'amount', message: t('payment.amountMissing') };
    else if (!(read.value > 0)) problem = { field: 'amount', message: t('payment.zero') };
    else if (!isDate(date)) problem = { field: 'date', message: t('date.invalid') };
    const fee = problem ? null : readFee(form.elements.fee.value, getLang(), currency, read.value);
    if (fee && fee.error) {
      const message = fee.amount ? numberProblem('amount', fee, currency) : t(fee.error, { amount: money(read.value, currency, getLang()) });
      problem = { field: 'fee', message };
    }
    const rate = problem || !form.elements.rate ? { value: null } : readRate(form.elements.rate.value, getLang());
    if (rate.error) problem = { field: 'rate', message: t(rate.error) };
    if (problem) {
      state.detailError = { payment: problem };
      state.focusAfter = `[data-form="payment-add"] [name="${problem.field}"]`;
      scheduleRender();
      return;
    }
    // More than is still owed is usually a slip; when it is not (a tip), it is recorded as overpaid.
    const owed = balanceCents(c);
    const over = Math.round(read.value * 100) - Math.max(0, owed);
    if (cents(c.price) > 0 && over > 0) {
      const lang = getLang();
      const text = t('payment.overConfirm', { over: money(over / 100, currency, lang), balance: money(Math.max(0, owed) / 100, currency, lang) });
      if (!(await confirmDialog(text, t('payment.recordOver')))) return;
    }
    const payment = { id: uid('p'), date, amount: read.value, kind: form.elements.kind.value === 'deposit' ? 'deposit' : 'instalment' };
    // Fee and method are written only when given, so a plain payment keeps its old shape.
    if (fee.value) payment.fee = fee.value;
    const method = form.elements.method.value.trim().slice(0, METHOD_MAX);
    if (method) payment.method = method;
    if (rate.value) payment.rate = rate.value;
    if (!Array.isArray(c.payments)) c.payments = [];
    c.payments.push(payment);
    c.payments.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
    untouch(form);
    state.focusAfter = `tr[data-row="payment"][data-index="${c.payments.indexOf(payment)}"]`;
    commit(c);
  },
  'revision-add': (form) => {
    const c = formCommission(form);
    if (!c) return;
    if (!Array.isArray(c.revisions)) c.revisions = [];
    c.revisions.push({ stage: form.elements.stage.value, at: Date.now(), note: form.elements.note.value.trim() });
    untouch(form);
    state.focusAfter = `li[data-row="revision"][data-index="${c.revisions.length - 1}"]`;
    commit(c);
  },
};

/** A session added or edited by hand: checked against the profile's other work first. */
async function saveSession(form, kind) {
  const c = formCommission(form);
  if (!c) return;
  const [start, end] = [parseDateTime(form.elements.start.value), parseDateTime(form.elements.end.value)];
  const existing = kind === 'session-edit' ? c.sessions[Number(form.dataset.index)] : null;
  const problem = checkSession(state.doc, start, end, existing);
  if (problem) {
    state.detailError = { session: problem };
    const wrong = problem === 'session.invalid' ? (Number.isFinite(start) ? 'end' : 'start') : problem === 'session.overlap' ? 'start' : 'end';
    state.focusAfter = `[data-form="${kind}"] [name="${wrong}"]`;
    scheduleRender();
    return;
  }
  if (end - start > LONG_SESSION_MS && !(await confirmDialog(t('session.longConfirm', { length: duration(end - start) }), t('session.keepLong')))) return;
  const stage = form.elements.stage.value;
  const session = existing ? Object.assign(existing, { start, end, stage }) : { start, end, stage };
  if (!existing) {
    if (!Array.isArray(c.sessions)) c.sessions = [];
    c.sessions.push(session);
    c.sessions.sort((a, b) => a.start - b.start);
    toast(t('detail.sessionAdded'));
  }
  state.editSession = null;
  untouch(form);
  state.focusAfter = `tr[data-row="session"][data-index="${c.sessions.indexOf(session)}"]`;
  commit(c);
}

/** Handles a submitted form by its kind; a form of no known kind does nothing. */
export function submitForm(form) {
  state.detailError = null;
  const kind = form.dataset.form;
  if (Object.hasOwn(forms, kind)) forms[kind](form);
}
