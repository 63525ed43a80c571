// Nothing is removed for good at one click: every delete, delivery to the archive and stage
// removal shows a bar that can undo it for ten seconds. Only the latest one can be undone; a
// newer one makes the older final.
import { t } from './i18n.js';

export const UNDO_MS = 10000;

let pending = null; // { restore, timer }
let box = null;

function bar() {
  if (!box) {
    box = document.createElement('div');
    box.id = 'undo-bar';
    box.className = 'undo-bar';
    box.hidden = true;
    box.setAttribute('role', 'status');
    box.innerHTML = '<span class="undo-text"></span><button type="button" class="btn small primary" data-action="undo"></button>';
    document.body.append(box);
  }
  return box;
}

/** Offers to undo what was just done: `restore()` puts it back exactly and saves. */
export function offerUndo(text, restore) {
  settle();
  const el = bar();
  el.querySelector('.undo-text').textContent = text;
  const button = el.querySelector('button');
  button.textContent = t('undo.undo');
  button.title = `${t('undo.undo')} (Ctrl+Z)`;
  el.hidden = false;
  pending = { restore, timer: setTimeout(settle, UNDO_MS) };
  placeUndoBar();
}

/** Undoes the latest offer; false when there is none. */
export function undoLast() {
  if (!pending) return false;
  const { restore } = pending;
  settle();
  restore();
  return true;
}

/** Makes the latest offer final and hides the bar. */
function settle() {
  if (pending) clearTimeout(pending.timer);
  pending = null;
  if (box) box.hidden = true;
}

/**
 * Keeps the bar where it can be used: inside the open commission dialog (a modal dialog makes
 * the rest of the page inert), otherwise in the page. Called after every redraw of the dialog.
 */
export function placeUndoBar() {
  if (!box || box.hidden) return;
  const host = document.querySelector('dialog#detail[open]') || document.body;
  if (box.parentElement !== host) host.append(box);
}
