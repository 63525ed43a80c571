// Undo and redo for the user: the pair of buttons in the top bar naming what they would undo
// or redo, and the bar that follows a removal for ten seconds with its own Undo button. Both
// act on the history of changes (history.js), which lasts as long as the window.
import { html, raw } from './util.js';
import { t } from './i18n.js';
import { nextSteps, redo, undo, watchHistory } from './history.js';

export const UNDO_MS = 10000;

let timer = null;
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

/** Says what was just removed, with a button that undoes it; a newer change puts the bar away. */
export function offerUndo(text) {
  settle();
  const el = bar();
  el.querySelector('.undo-text').textContent = text;
  const button = el.querySelector('button');
  button.textContent = t('undo.undo');
  button.title = `${t('undo.undo')} (Ctrl+Z)`;
  el.hidden = false;
  timer = setTimeout(settle, UNDO_MS);
  placeUndoBar();
}

/** Undoes the latest change; false when there is none. */
export function undoLast() {
  settle();
  return undo();
}

/** Does again the latest change undone; false when there is none. */
export function redoLast() {
  settle();
  return redo();
}

function settle() {
  clearTimeout(timer);
  timer = null;
  if (box) box.hidden = true;
}

// Any change of the history makes the bar's words old.
watchHistory(settle);

/**
 * Keeps the bar where it can be used: inside the open commission dialog (a modal dialog makes
 * the rest of the page inert), otherwise in the page. Called after every redraw of the dialog.
 */
export function placeUndoBar() {
  if (!box || box.hidden) return;
  const host = document.querySelector('dialog#detail[open]') || document.body;
  if (box.parentElement !== host) host.append(box);
}

const svg = (d) => `<svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" focusable="false"><path d="${d}" fill="currentColor"/></svg>`;
const UNDO_ICON = svg('M12.5 8c-2.65 0-5.05 1-6.9 2.6L2 7v9h9l-3.62-3.62A8 8 0 0 1 20.1 16l2.37-.78A10.5 10.5 0 0 0 12.5 8z');
const REDO_ICON = svg('M18.4 10.6A10.5 10.5 0 0 0 1.53 15.22L3.9 16a8 8 0 0 1 12.72-3.62L13 16h9V7z');

/** The top bar's Undo and Redo, each named after what it would do. */
export function historyButtons() {
  const next = nextSteps();
  const button = (action, what, named, none, keys, icon) => {
    const label = what ? t(named, { what }) : t(none);
    return html`<button type="button" class="icon-btn" id="${action}-button" data-action="${action}" aria-label="${label}" title="${label} (${keys})" ${what ? '' : 'disabled'}>${raw(icon)}</button>`;
  };
  return html`${button('undo', next.undo, 'history.undo', 'history.undoNone', 'Ctrl+Z', UNDO_ICON)}${button('redo', next.redo, 'history.redo', 'history.redoNone', 'Ctrl+Shift+Z', REDO_ICON)}`.text;
}
