// The keyboard's shortcuts and dragging cards between the board's columns.
import { findCommission } from '../model.js';
import { state, toggleTimer } from '../store.js';
import { undoLast } from '../undo.js';
import { step } from '../views/virtual.js';
import { $, VIEW_ORDER } from './render.js';
import { showShortcuts } from './dialogs.js';
import { continueLast, lastTimedCommission, moveStage } from './editing.js';
import { viewActions } from './views.js';

export function onKey(event) {
  if (event.defaultPrevented) return;
  const editing = event.target.closest && event.target.closest('input,textarea,select,[contenteditable="true"]');
  // Ctrl+Z outside a text field undoes the latest delete while its bar is shown.
  if ((event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === 'z' && (!editing || editing.tagName === 'SELECT') && undoLast()) {
    event.preventDefault();
    return;
  }
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  const target = event.target;
  const typing = target.closest && target.closest('input,textarea,select,[contenteditable="true"]');
  if (typing || document.querySelector('dialog[open]#confirm')) return;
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
