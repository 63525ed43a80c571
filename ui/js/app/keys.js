// The keyboard's shortcuts and dragging cards between the board's columns.
import { findCommission } from '../model.js';
import { state, toggleTimer } from '../store.js';
import { redoLast, undoLast } from '../undo.js';
import { step } from '../views/virtual.js';
import { $, VIEW_ORDER } from './render.js';
import { showShortcuts } from './dialogs.js';
import { continueLast, lastTimedCommission, moveStage } from './editing.js';
import { clearSearch, viewActions } from './views.js';

// Inputs that take no typed letters: a shortcut still works while one of them has the focus
// (a file input keeps it after its chooser closes).
const KEYLESS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'file', 'color', 'range', 'image']);

/** Whether keys pressed in an element are text typed into it (a select's letters pick an option). */
export function isTextEntry(el) {
  const field = el && el.closest && el.closest('input,textarea,select,[contenteditable="true"]');
  return !!field && !(field.tagName === 'INPUT' && KEYLESS.has(field.type));
}

/** A text field typed in since its text was last taken: there Ctrl+Z is the field's own. */
function beingEdited(el) {
  if (!isTextEntry(el)) return false;
  const field = el.closest('input,textarea,select,[contenteditable="true"]');
  return field.tagName !== 'SELECT' && (field.dataset.typing === '1' || field.isContentEditable);
}

/** The skip link: the keyboard goes to the first item of the view's list, or to the view. */
export function skipToContent() {
  const view = $('#view');
  const first = view.querySelector('[data-region] [data-vi] :is(button:not([disabled]), select, a[href])');
  (first || view).focus();
}

export function onKey(event) {
  if (event.defaultPrevented) return;
  // Escape in the search box ends the search and gives the keyboard back to the view.
  if (event.key === 'Escape' && event.target.id === 'search' && !event.ctrlKey && !event.altKey && !event.metaKey) {
    event.preventDefault();
    clearSearch();
    return;
  }
  // Ctrl+Z undoes and Ctrl+Shift+Z or Ctrl+Y redo the profile's changes, except in a text field
  // being typed in, which keeps its own undo.
  if ((event.ctrlKey || event.metaKey) && !event.altKey) {
    const key = event.key.toLowerCase();
    const back = key === 'z' && !event.shiftKey;
    const again = (key === 'z' && event.shiftKey) || (key === 'y' && !event.shiftKey);
    if ((back || again) && !beingEdited(event.target) && !document.querySelector('dialog[open]#confirm')) {
      event.preventDefault();
      if (back) undoLast(); else redoLast();
      return;
    }
  }
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  const target = event.target;
  if (isTextEntry(target) || document.querySelector('dialog[open]#confirm')) return;
  const key = event.key;
  if (key === 'n' || key === 'N') { event.preventDefault(); $('#detail').open && $('#detail').close(); $('#q-title').focus(); }
  else if (key === '/') { event.preventDefault(); $('#search').focus(); }
  else if (key === '?') { event.preventDefault(); showShortcuts(); }
  else if (key === 't' || key === 'T') {
    const c = lastTimedCommission();
    if (c) { event.preventDefault(); toggleTimer(c); }
  } else if ((key === 'c' || key === 'C') && !$('#detail').open) {
    event.preventDefault();
    continueLast();
  } else if ((key === 'ArrowDown' || key === 'ArrowUp') && step(target, key === 'ArrowDown' ? 1 : -1)) {
    event.preventDefault();
  } else if (/^[1-9]$/.test(key) && Number(key) <= VIEW_ORDER.length && !$('#detail').open) {
    event.preventDefault();
    viewActions.view({ dataset: { view: VIEW_ORDER[Number(key) - 1] } });
  }
}

export function onDrag(event) {
  if (event.type === 'dragstart') {
    const card = event.target.closest('[data-drag]');
    if (card) { event.dataTransfer.setData('text/plain', card.dataset.drag); event.dataTransfer.effectAllowed = 'move'; }
    return;
  }
  const column = event.target.closest('[data-drop]');
  if (!column) return;
  if (event.type === 'dragover') { event.preventDefault(); column.classList.add('drop'); }
  else if (event.type === 'dragleave') column.classList.remove('drop');
  else if (event.type === 'drop') {
    event.preventDefault();
    column.classList.remove('drop');
    const c = findCommission(state.doc, event.dataTransfer.getData('text/plain'));
    if (c) moveStage(c, column.dataset.drop);
  }
}
