// What every editing module shares: the commission an element belongs to, client records made
// on the fly, a refused entry's message beside its field, stage moves and removals with undo.
import { uid } from '../util.js';
import { TITLE_MAX, clientByName, findCommission, lastStage, lastWorked, stageOf, textLength } from '../model.js';
import { longDate, t } from '../i18n.js';
import { commit, runningCommission, setStage, state, toggleTimer } from '../store.js';
import { offerUndo } from '../undo.js';
import { confirmDialog, toast } from './dialogs.js';

export function commissionOf(el) {
  return findCommission(state.doc, el.dataset.c);
}

/** The client record of a name, made when there is none yet; null for no name. */
export function ensureClient(name) {
  const clean = String(name || '').trim();
  if (!clean) return null;
  let rec = clientByName(state.doc, clean);
  if (!rec) {
    rec = { id: uid('k'), name: clean, contact: '', notes: '', currency: '' };
    state.doc.clients.push(rec);
  }
  return rec;
}

/** Asks once whether a deadline already gone by is meant. */
export function confirmPastDeadline(date) {
  return confirmDialog(t('deadline.pastConfirm', { date: longDate(date) }), t('deadline.keepPast'));
}

/** The title's length against its limit, beside the field, updated as the user types. */
export function showTitleCount(el) {
  const box = document.getElementById('title-count');
  if (!box) return;
  const n = textLength(el.value.trim());
  box.textContent = `${n}/${TITLE_MAX}`;
  box.classList.toggle('over', n > TITLE_MAX);
}

const fieldKey = (el) => (el.dataset.field ? `${el.dataset.c}|${el.dataset.field}`
  : el.dataset.clientField ? `client|${el.dataset.client}|${el.dataset.clientField}` : `settings|${el.dataset.docSetting}`);

/** Shows why a typed value was refused beside its field, and keeps the text for the next render. */
export function refuseField(el, message) {
  state.fieldErrors[fieldKey(el)] = { text: el.value, message };
  showFieldMessage(el, message);
}

export function acceptField(el) {
  if (!state.fieldErrors[fieldKey(el)]) return;
  delete state.fieldErrors[fieldKey(el)];
  showFieldMessage(el, '');
}

function showFieldMessage(el, message) {
  const box = document.getElementById(`err-${el.dataset.field || (el.dataset.clientField ? `client-${el.dataset.clientField}` : el.dataset.docSetting)}`);
  if (box) box.textContent = message;
  if (message) el.setAttribute('aria-invalid', 'true');
  else el.removeAttribute('aria-invalid');
}

/** Removes a session, payment or revision of the open commission, offering to undo it. */
export function removeItem(el, key, row, text) {
  const c = commissionOf(el);
  const list = c && Array.isArray(c[key]) ? c[key] : null;
  const at = Number(el.dataset.index);
  if (!list || !(at >= 0 && at < list.length)) return;
  const [item] = list.splice(at, 1);
  // The focus goes to the neighbour's remove button, or to the list's first field when none is left.
  state.focusAfter = list.length ? `[data-action="${row}-remove"][data-index="${Math.min(at, list.length - 1)}"]` : `[data-form="${row}-add"] input:not([type="hidden"])`;
  commit(c);
  offerUndo(t(text));
}

/** Moves a commission to a stage; delivering it (it goes to the archive) can be undone. */
export function moveStage(c, stage) {
  const delivering = stage === lastStage(state.doc) && c.done !== true;
  // Where it was delivered from, for a reopening to go back to.
  if (delivering) c.deliveredFrom = stageOf(state.doc, c);
  setStage(c, stage);
  if (delivering && c.done === true) offerUndo(t('undo.delivered', { title: c.title || t('commission.untitled') }));
}

export function lastTimedCommission() {
  const running = runningCommission();
  if (running) return running;
  if (state.selected) return findCommission(state.doc, state.selected);
  return lastWorked(state.doc);
}

/** Starts the timer again on the commission worked on last. */
export function continueLast() {
  if (runningCommission()) return;
  const c = lastWorked(state.doc);
  if (c) toggleTimer(c);
  else toast(t('timer.nothingToContinue'));
}
