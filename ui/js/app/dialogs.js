// The page's small messages and questions: the toast, the confirmation and the shortcut list.
import { html } from '../util.js';
import { t } from '../i18n.js';
import { $, VIEW_ORDER } from './render.js';

export function toast(text) {
  const box = $('#toast');
  box.textContent = text;
  box.classList.add('show');
  clearTimeout(toast.timer);
  toast.timer = setTimeout(() => box.classList.remove('show'), 3500);
}

export function confirmDialog(text, okLabel = t('confirm.ok')) {
  const dialog = $('#confirm');
  dialog.innerHTML = html`<form method="dialog" class="confirm-box"><h2>${t('confirm.title')}</h2><p>${text}</p>
    <div class="button-row end"><button value="cancel" class="btn ghost" autofocus>${t('confirm.cancel')}</button><button value="ok" class="btn danger" id="confirm-ok">${okLabel}</button></div></form>`.text;
  dialog.returnValue = '';
  dialog.showModal();
  return new Promise((resolve) => dialog.addEventListener('close', () => resolve(dialog.returnValue === 'ok'), { once: true }));
}

export function showShortcuts() {
  const dialog = $('#confirm');
  const row = (k, text) => html`<tr><th scope="row"><kbd>${k}</kbd></th><td>${text}</td></tr>`;
  dialog.innerHTML = html`<form method="dialog" class="confirm-box"><h2>${t('keys.title')}</h2><table class="grid compact keys"><tbody>
    ${row('N', t('keys.new'))}${row('/', t('keys.search'))}${row(`1 – ${VIEW_ORDER.length}`, t('keys.views'))}${row('T', t('keys.timer'))}${row('C', t('keys.continue'))}${row('Ctrl+Z', t('keys.undo'))}${row('Ctrl+Shift+Z · Ctrl+Y', t('keys.redo'))}${row('?', t('keys.help'))}${row('Esc', t('keys.close'))}
    </tbody></table><div class="button-row end"><button value="ok" class="btn" autofocus>${t('detail.close')}</button></div></form>`.text;
  dialog.showModal();
}
