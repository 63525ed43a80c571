// Start of the page: takes the host's documents, then routes every event of the page to the
// module of the feature it belongs to, by the element's data- names.
import { onHostMessage, startupGlobals } from './bridge.js';
import { placeUndoBar } from './undo.js';
import { startHistory, watchHistory } from './history.js';
import { missingTexts } from './i18n.js';
import { boot, hostMessage, runningCommission, sessionNow, state, subscribe, switchProfile, warmCache } from './store.js';
import { presenceStarted } from './presence.js';
import { startTicker, timerChanged } from './ticker.js';
import { applyTheme, currentTheme } from './theme.js';
import { configure as configureRegions, onScroll, onTab } from './views/virtual.js';
import { startAway } from './away.js';
import { $, VIEWS, dayChanged, noteScroll, render, renderChrome, replace, scheduleRender, updateTimerText } from './app/render.js';
import { commissionActions, fieldChanged, fieldTyped } from './app/commission.js';
import { submitForm } from './app/forms.js';
import { settingsActions, settingsChanges, themeTyped } from './app/settings.js';
import { clientActions, clientChanged, clientTyped } from './app/clients.js';
import { fileInputs, transferActions } from './app/transfer.js';
import { searchTyped, viewActions, viewChanges } from './app/views.js';
import { onDrag, onKey, skipToContent } from './app/keys.js';
import { onProgramMessage, programActions, takeHost } from './app/host.js';
import { rateActions } from './app/rates.js';

// What a click on an element with data-action="name" does.
export const actions = { skip: skipToContent, ...viewActions, ...commissionActions, ...clientActions, ...settingsActions, ...transferActions, ...programActions, ...rateActions };

// What a file input or picker with data-action-change="name" does.
const pickers = { ...fileInputs, profile: (el) => switchProfile(el.value) };

// What a change does, by the first of these data- names the element carries (the order decides).
const changes = {
  field: fieldChanged,
  filter: viewChanges.filter,
  report: viewChanges.report,
  invoicing: settingsChanges.invoicing,
  fieldDef: settingsChanges.fieldDef,
  setting: settingsChanges.setting,
  theme: settingsChanges.theme,
  docSetting: settingsChanges.docSetting,
  workday: settingsChanges.workday,
  share: settingsChanges.share,
  docFlag: settingsChanges.docFlag,
  profileName: settingsChanges.profileName,
  stageName: settingsChanges.stageName,
  clientField: clientChanged,
  actionChange: (el, name) => { if (Object.hasOwn(pickers, name)) pickers[name](el); },
};

function onClick(event) {
  const el = event.target.closest('[data-action]');
  if (!el || el.disabled || !Object.hasOwn(actions, el.dataset.action)) return;
  event.preventDefault();
  actions[el.dataset.action](el, event);
}

function onSubmit(event) {
  const form = event.target.closest('form[data-form]');
  if (!form) return;
  event.preventDefault();
  submitForm(form);
}

function onInput(event) {
  const el = event.target;
  if (el.closest('form[data-form]')) el.dataset.touched = '1';
  // Typed and not yet taken (no change event yet): a redraw meanwhile keeps what is typed.
  if (/^(INPUT|TEXTAREA)$/.test(el.tagName) && el.type !== 'checkbox' && el.type !== 'radio') el.dataset.typing = '1';
  const d = el.dataset;
  if (el.id === 'search') searchTyped(el);
  else if (d.field && !d.date && !d.checked && el.tagName !== 'SELECT') fieldTyped(el);
  else if (d.clientField && d.clientField !== 'name') clientTyped(el);
  else if (d.theme) themeTyped();
}

function onChange(event) {
  const el = event.target;
  delete el.dataset.typing;
  const name = Object.keys(changes).find((key) => el.dataset[key]);
  if (name) changes[name](el, el.dataset[name]);
}

function start() {
  const reloading = boot(startupGlobals());
  takeHost(state.host);
  applyTheme(currentTheme(state.app));
  try {
    const saved = sessionStorage.getItem('tarvelle.view');
    if (saved && VIEWS[saved]) state.view = saved;
  } catch { /* no session storage */ }
  renderChrome();
  subscribe(scheduleRender);
  startHistory();
  watchHistory(scheduleRender);
  subscribe(() => { try { sessionStorage.setItem('tarvelle.view', state.view); } catch { /* ignore */ } });
  document.addEventListener('click', onClick);
  document.addEventListener('submit', onSubmit);
  document.addEventListener('input', onInput);
  document.addEventListener('change', onChange);
  document.addEventListener('keydown', onKey);
  for (const type of ['dragstart', 'dragover', 'dragleave', 'drop']) document.addEventListener(type, onDrag);
  document.addEventListener('scroll', onScroll, true);
  document.addEventListener('keydown', onTab, true);
  document.addEventListener('scroll', noteScroll, { capture: true, passive: true });
  configureRegions({ replace });
  // The close event comes a task after the closing: a dialog opened again meanwhile stays open.
  $('#detail').addEventListener('close', () => { if ($('#detail').open) return; state.selected = null; state.editSession = null; state.detailError = null; state.fieldErrors = {}; placeUndoBar(); scheduleRender(); });
  onHostMessage(hostMessage);
  onHostMessage(onProgramMessage);
  startAway();
  window.__tarvelle = { state, missingTexts };
  render();
  if (reloading) return;
  presenceStarted();
  startTicker({
    running: () => !!runningCommission(),
    // The session's text is the one that turns over on the second.
    elapsed: sessionNow,
    update: updateTimerText,
    dayChanged,
  });
  subscribe(timerChanged);
  warmCache();
}

start();
