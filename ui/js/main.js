// Start of the page: takes the host's documents, draws the views and handles every user action.
import { hasHost, onHostMessage, post, startupGlobals } from './bridge.js';
import { cents, duration, html, isDate, localDateTime, money, raw, stopwatch, today, uid } from './util.js';
import { HOURS_MAX, parseAmount, parseDecimal } from './money.js';
import { offerUndo, placeUndoBar, undoLast } from './undo.js';
import {
  assignPublicCodes, balanceCents, checkSession, clientRecordOf, currencyOf, findCommission, lastStage, lastWorked, newCommission, openCommissions, paymentsOf,
  readBackup, stageIds, stageOf,
} from './model.js';
import {
  getLang, longDate, missingTexts, numberProblem, numericDate, numericDateTime, parseDate, parseDateTime, setDateOrder, setLang, stageName, stageNames, t, typeKey,
} from './i18n.js';
import {
  applyUpdate, boot, commit, commitQuiet, createProfile, deleteProfile, elapsedNow, hostMessage, sessionNow, presenceStarted,
  presenceSwitched, publishPresence, renameProfile, replaceDocument, restoreSnapshot, runningCommission, saveApp, setStage, snapshot, state,
  subscribe, switchProfile, toggleTimer, warmCache,
} from './store.js';
import { startTicker, timerChanged } from './ticker.js';
import { PRESETS, applyTheme, completeTheme, currentTheme, themeMessage } from './theme.js';
import { backupJson, commissionsCsv, download, fileStamp, queuePage, sessionsCsv } from './exporters.js';
import { ICON, dateInput } from './views/parts.js';
import { renderBoard } from './views/board.js';
import { renderList } from './views/list.js';
import { renderCalendar } from './views/calendar.js';
import { clientRecords, renderClients } from './views/clients.js';
import { renderInsight } from './views/insight.js';
import { currentReport, renderReports, reportCsv, reportSettings } from './views/reports.js';
import { GROUPS, PERIODS, periodRange } from './reports.js';
import { clientCommissions, documentPage, fileNameFor, invoicingRecord, issue, scopeOf } from './invoices.js';
import { applyImport, planImport } from './csvimport.js';
import { addField, changeField, removeField, setFieldValue } from './fields.js';
import { renderSettings } from './views/settings.js';
import { renderDetail, typeOptions } from './views/detail.js';
import { SORT_KEYS } from './views/list.js';
import { configure as configureRegions, expandStub, onScroll, onTab, resetRegions, rewind, settle, step } from './views/virtual.js';
import { morph } from './views/morph.js';
import { startAway } from './away.js';

const VIEWS = {
  board: renderBoard, list: renderList, calendar: renderCalendar, clients: renderClients, insight: renderInsight, reports: renderReports, settings: renderSettings,
};
const VIEW_ORDER = Object.keys(VIEWS);
const LONG_SESSION_MS = 10 * 3600000;
const $ = (sel, root = document) => root.querySelector(sel);

// ---- drawing -----------------------------------------------------------------------------

function renderChrome() {
  $('#nav').innerHTML = html`<div class="brand"><span class="logo" aria-hidden="true"></span><span>${t('app.name')}</span></div>
    <label class="profile-pick"><span class="sr-only">${t('nav.profile')}</span>
      <select id="profile-select" data-action-change="profile" aria-label="${t('nav.profile')}">${state.app.profiles.map((p) =>
        html`<option value="${p.id}" ${p.id === state.profileId ? 'selected' : ''}>${p.name}</option>`)}</select></label>
    <nav aria-label="${t('nav.main')}"><ul class="plain">${VIEW_ORDER.map((v, i) => html`<li><button type="button" class="nav-btn" data-action="view" data-view="${v}"
      aria-current="${state.view === v ? 'page' : 'false'}" title="${t(`nav.${v}`)} (${i + 1})">${raw(ICON[v])}<span>${t(`nav.${v}`)}</span></button></li>`)}</ul></nav>
    <p class="slots" id="slots"></p>`.text;
  $('#quick').innerHTML = html`<h2 class="sr-only">${t('quick.title')}</h2>
    <label class="sr-only" for="q-title">${t('quick.titlePlaceholder')}</label>
    <input id="q-title" name="title" type="text" placeholder="${t('quick.titlePlaceholder')}" autocomplete="off">
    <label class="sr-only" for="q-client">${t('quick.client')}</label>
    <input id="q-client" name="client" type="text" maxlength="120" list="clients-list" placeholder="${t('quick.client')}" autocomplete="off">
    <label class="sr-only" for="q-deadline">${t('quick.deadline')}</label>
    ${dateInput({ attrs: `id="q-deadline" name="deadline" title="${t('quick.deadline')}"` })}
    <button type="submit" class="btn primary" aria-label="${t('quick.add')}" title="${t('quick.add')}">${raw(ICON.plus)} <span class="label">${t('quick.add')}</span></button>`.text;
  $('#search-label').textContent = t('search.label');
  $('.skip').textContent = t('skip');
  $('#search').placeholder = t('search.placeholder');
  $('#types-list').innerHTML = typeOptions().text;
  document.title = t('app.name');
}

let renderQueued = false;
function scheduleRender() {
  if (renderQueued) return;
  renderQueued = true;
  requestAnimationFrame(() => {
    renderQueued = false;
    render();
  });
}

/**
 * Redraws a part of the page, keeping focus, caret, the text of the field being typed in,
 * half-typed form inputs and the scroll position of everything that scrolls inside it.
 */
function replace(root, markup) {
  const active = document.activeElement;
  const key = active && root.contains(active) ? focusKey(active) : null;
  const caret = key && typeof active.selectionStart === 'number' ? [active.selectionStart, active.selectionEnd] : null;
  const typed = key && active.dataset.field && /^(INPUT|TEXTAREA)$/.test(active.tagName) && active.type !== 'checkbox' ? active.value : null;
  const pending = [];
  for (const form of root.querySelectorAll('form[data-form]')) {
    for (const el of form.elements) if (el.name && el.dataset.touched) pending.push([`${form.dataset.form}|${form.dataset.c || ''}|${el.name}`, el.value]);
  }
  const scrolled = scrollPositions(root);
  // Changed in place: what stays keeps its focus and scroll place, and the field being typed in its text.
  morph(root, markup, (el) => (el.dataset.touched && el.closest('form[data-form]')) || (el === active && (typed !== null || el.dataset.typing === '1')), expandStub);
  for (const [k, value] of pending) {
    const [form, c, name] = k.split('|');
    const el = root.querySelector(`form[data-form="${form}"]${c ? `[data-c="${CSS.escape(c)}"]` : ''} [name="${name}"]`);
    if (el) { el.value = value; el.dataset.touched = '1'; }
  }
  restoreScroll(root, scrolled);
  // The focused element usually stays (moved, it is given the focus back); when it was drawn
  // anew, its successor takes the focus.
  if (key && document.activeElement !== active) {
    const next = active.isConnected && root.contains(active) ? active : [...root.querySelectorAll('input,select,textarea,button,a[href]')].find((el) => focusKey(el) === key);
    if (next && next !== document.activeElement) {
      if (typed !== null && next.value !== typed) next.value = typed;
      next.focus({ preventScroll: true });
      if (caret && typeof next.setSelectionRange === 'function' && next.type !== 'number' && next.type !== 'date') {
        try { next.setSelectionRange(caret[0], caret[1]); } catch { /* not a text field */ }
      }
    }
  }
}

// Where each box was scrolled to, noted as it scrolls, so that a redraw needs no layout to find out.
const scrolledTo = new WeakMap();
function noteScroll(event) {
  const el = event.target;
  if (el instanceof Element) scrolledTo.set(el, [el.scrollTop, el.scrollLeft]);
}

/** Boxes that scroll, each named by its classes, the stage column it is in and its rank among namesakes. */
function scrollNames(root) {
  const seen = new Map();
  const out = [];
  for (const el of [root, ...root.querySelectorAll('.dialog-body,.table-wrap,.column-body,.board')]) {
    const base = `${el.tagName}.${el.className}|${el.closest('[data-drop]')?.dataset.drop || ''}`;
    const n = seen.get(base) || 0;
    seen.set(base, n + 1);
    out.push([`${base}|${n}`, el]);
  }
  return out;
}

function scrollPositions(root) {
  const out = [];
  for (const [name, el] of scrollNames(root)) {
    const at = scrolledTo.get(el);
    if (at && (at[0] || at[1])) out.push([name, ...at]);
  }
  return out;
}

function restoreScroll(root, saved) {
  if (!saved.length) return;
  const now = new Map(scrollNames(root));
  for (const [name, top, left] of saved) {
    const el = now.get(name);
    if (el) {
      el.scrollTop = top;
      el.scrollLeft = left;
      scrolledTo.set(el, [top, left]);
    }
  }
}

/** Puts the focus where the last action leaves it (a new row, or the field with an error), in sight. */
function focusWhereLeft() {
  const where = state.focusAfter;
  if (!where) return;
  state.focusAfter = null;
  const el = (($('#detail').open && $('#detail').querySelector(where)) || document.querySelector(where));
  if (!el) return;
  el.focus({ preventScroll: true });
  el.scrollIntoView({ block: 'nearest' });
  // A refused field comes into sight with the message under it that says why.
  const note = messageOf(el);
  if (note && note.textContent.trim()) note.scrollIntoView({ block: 'nearest' });
}

/** The message that says what is wrong with a field: the one it names, or its form's. */
function messageOf(el) {
  const named = el.getAttribute('aria-describedby');
  const own = named && document.getElementById(named);
  if (own) return own;
  const next = el.form && el.form.nextElementSibling;
  return next && next.matches('.error[role="alert"]') ? next : null;
}

function focusKey(el) {
  if (el.id) return `#${el.id}`;
  const d = el.dataset;
  return [el.tagName, d.field, d.action, d.c, d.index, d.step, d.view, d.setting, d.docSetting, d.docFlag, d.share, d.theme, d.stage, d.stageName, d.profile, d.client, d.clientField, el.name,
    el.closest('form')?.dataset.form].join('|');
}

let lastClientOptions = null;
function render() {
  const began = performance.now();
  const todayText = today();
  lastToday = todayText;
  for (const b of document.querySelectorAll('.nav-btn')) b.setAttribute('aria-current', b.dataset.view === state.view ? 'page' : 'false');
  const open = openCommissions(state.doc).length;
  const slots = $('#slots');
  // The narrow sidebar has room for the short form only; the whole text stays for screen readers.
  paint(slots, html`<span class="slots-long">${t('slots.used', { open, slots: state.doc.settings.slots })}</span><span class="slots-short" aria-hidden="true">${open}/${state.doc.settings.slots}</span>`.text);
  slots.title = t('slots.used', { open, slots: state.doc.settings.slots });
  slots.classList.toggle('full', open >= Number(state.doc.settings.slots));
  renderTimerChip();
  renderBanners();
  const clientOptions = html`${clientRecords().map((c) => html`<option value="${c.name}"></option>`)}`.text;
  if (clientOptions !== lastClientOptions) $('#clients-list').innerHTML = lastClientOptions = clientOptions;
  const view = $('#view');
  view.dataset.view = state.view;
  resetRegions();
  replace(view, VIEWS[state.view](todayText).text);
  paintSwatches();
  const dialog = $('#detail');
  if (state.selected && findCommission(state.doc, state.selected)) {
    replace(dialog, renderDetail().text);
    if (!dialog.open) dialog.showModal();
  } else if (dialog.open) {
    dialog.close();
  }
  settle();
  placeUndoBar();
  focusWhereLeft();
  document.documentElement.dataset.ready = '1';
  // Each redraw's cost, for the benchmarks and the engine's performance tools; only the last is kept.
  performance.clearMeasures('tarvelle:render');
  performance.measure('tarvelle:render', { start: began });
}

function renderTimerChip() {
  const c = runningCommission();
  const chip = $('#timer-chip');
  chip.classList.toggle('on', !!c);
  paint(chip, c
    ? html`<span class="pulse" aria-hidden="true"></span><button type="button" class="link chip-title" data-action="open" data-c="${c.id}" title="${t('timer.running', { name: c.title || t('commission.untitled') })}">${c.title || t('commission.untitled')}</button>
      <span class="elapsed" id="elapsed" aria-live="off" title="${t('timer.sessionTitle')}">${stopwatch(sessionNow())}</span>
      <span class="chip-total" aria-live="off" title="${t('timer.totalTitle')}"><span id="chip-total">${stopwatch(elapsedNow())}</span><span class="total-word"> ${t('timer.total')}</span></span>
      <button type="button" class="btn small primary" data-action="timer" data-c="${c.id}" aria-label="${t('timer.stop')}" title="${t('timer.stop')} (T)">${raw(ICON.stop)}</button>`.text
    : idleChip());
}

// What each part of the page's frame was last drawn from: unchanged markup is not drawn again.
const painted = new WeakMap();
function paint(el, markup) {
  if (painted.get(el) === markup) return;
  painted.set(el, markup);
  morph(el, markup);
}

function idleChip() {
  const last = lastWorked(state.doc);
  const name = last && (last.title || t('commission.untitled'));
  return html`<span class="muted">${t('timer.idle')}</span>${last ? html`<button type="button" class="btn small chip-continue" data-action="continue"
    aria-label="${t('timer.continue', { name })}" title="${t('timer.continue', { name })} (C)">${raw(ICON.play)}<span class="chip-title">${name}</span></button>` : ''}`.text;
}

/** Starts the timer again on the commission worked on last. */
function continueLast() {
  if (runningCommission()) return;
  const c = lastWorked(state.doc);
  if (c) toggleTimer(c);
  else toast(t('timer.nothingToContinue'));
}

function renderBanners() {
  const out = [];
  if (!hasHost) out.push(html`<div class="banner info">${t('host.none')}</div>`);
  const sp = state.saveProblem;
  if (sp) out.push(html`<div class="banner warn" role="alert" id="save-banner"><span>${sp.full ? t('save.failedFull') : t('save.failed', { error: sp.error })}</span></div>`);
  if (state.notice) out.push(html`<div class="banner ${state.notice.kind}" role="status"><span>${state.notice.text}</span><button type="button" class="btn small ghost" data-action="dismiss">${t('notice.dismiss')}</button></div>`);
  const u = state.update;
  if (u && u.status === 'offered') out.push(html`<div class="banner accent" role="status" id="update-banner"><span>${t('update.offered', { version: u.version })}</span><button type="button" class="btn small primary" data-action="apply-update">${t('update.install')}</button></div>`);
  if (u && u.status === 'installing') out.push(html`<div class="banner info" role="status" id="update-banner"><span>${t('update.installing', { version: u.version })}</span></div>`);
  if (u && u.status === 'failed') out.push(html`<div class="banner warn" role="alert" id="update-banner"><span>${t('update.failed')}</span><button type="button" class="btn small" data-action="apply-update">${t('update.retry')}</button></div>`);
  paint($('#banners'), out.map((x) => x.text).join(''));
}

function paintSwatches() {
  for (const s of document.querySelectorAll('.swatch[data-bg]')) {
    s.style.background = `linear-gradient(135deg, ${s.dataset.bg} 0 50%, ${s.dataset.fg} 50% 75%, ${s.dataset.fg2} 75%)`;
  }
}

let lastToday = '';
/** Only the text of the elements that show the running time changes: the session and the total. */
function updateTimerText() {
  const session = $('#elapsed');
  if (session && session.firstChild) session.firstChild.nodeValue = stopwatch(sessionNow());
  const total = $('#chip-total');
  if (total && total.firstChild) total.firstChild.nodeValue = stopwatch(elapsedNow());
}

function toast(text) {
  const box = $('#toast');
  box.textContent = text;
  box.classList.add('show');
  clearTimeout(toast.timer);
  toast.timer = setTimeout(() => box.classList.remove('show'), 3500);
}

function confirmDialog(text, okLabel = t('confirm.ok')) {
  const dialog = $('#confirm');
  dialog.innerHTML = html`<form method="dialog" class="confirm-box"><h2>${t('confirm.title')}</h2><p>${text}</p>
    <div class="button-row end"><button value="cancel" class="btn ghost" autofocus>${t('confirm.cancel')}</button><button value="ok" class="btn danger" id="confirm-ok">${okLabel}</button></div></form>`.text;
  dialog.returnValue = '';
  dialog.showModal();
  return new Promise((resolve) => dialog.addEventListener('close', () => resolve(dialog.returnValue === 'ok'), { once: true }));
}

function showShortcuts() {
  const dialog = $('#confirm');
  const row = (k, text) => html`<tr><th scope="row"><kbd>${k}</kbd></th><td>${text}</td></tr>`;
  dialog.innerHTML = html`<form method="dialog" class="confirm-box"><h2>${t('keys.title')}</h2><table class="grid compact keys"><tbody>
    ${row('N', t('keys.new'))}${row('/', t('keys.search'))}${row(`1 – ${VIEW_ORDER.length}`, t('keys.views'))}${row('T', t('keys.timer'))}${row('C', t('keys.continue'))}${row('?', t('keys.help'))}${row('Esc', t('keys.close'))}
    </tbody></table><div class="button-row end"><button value="ok" class="btn" autofocus>${t('detail.close')}</button></div></form>`.text;
  dialog.showModal();
}

// ---- editing -----------------------------------------------------------------------------

function commissionOf(el) {
  return findCommission(state.doc, el.dataset.c);
}

function ensureClient(name) {
  const clean = String(name || '').trim();
  if (!clean) return null;
  let rec = clientRecords().find((c) => c.name.toLowerCase() === clean.toLowerCase());
  if (!rec) {
    rec = { id: uid('k'), name: clean, contact: '', notes: '', currency: '' };
    state.doc.clients.push(rec);
  }
  return rec;
}

/**
 * Applies one field of the commission dialog. Returns '' when it was taken, otherwise the
 * message saying why it was refused; a refused value leaves the stored one as it was.
 */
function setField(c, field, el) {
  const value = el.value;
  const lang = getLang();
  if (field.startsWith('x:')) return setFieldValue(state.doc, c, field.slice(2), value, lang);
  switch (field) {
    case 'title':
      if (titleLength(value.trim()) > TITLE_MAX) return t('title.tooLong', { count: titleLength(value.trim()), max: TITLE_MAX });
      c.title = value.trim();
      break;
    case 'client': {
      const rec = ensureClient(value);
      c.client = rec ? rec.name : '';
      c.clientId = rec ? rec.id : null;
      if (rec && rec.currency && !(Array.isArray(c.payments) && c.payments.length)) c.currency = rec.currency;
      break;
    }
    case 'type': c.type = typeKey(value); break;
    case 'deadline': {
      const date = parseDate(value);
      if (date === null) return t('date.invalid');
      c.deadline = date;
      break;
    }
    case 'price': {
      const read = parseAmount(value, lang, currencyOf(state.doc, c));
      if (read.error) return numberProblem('amount', read, currencyOf(state.doc, c));
      c.price = read.value ?? 0;
      break;
    }
    case 'estimateHours': {
      const read = parseDecimal(value, lang, { max: HOURS_MAX, decimals: 2 });
      if (read.error) return numberProblem('hours', read);
      c.estimateHours = read.value ?? 0;
      break;
    }
    case 'revisionsIncluded': {
      const n = value.trim() === '' ? 0 : Number(value);
      if (!Number.isInteger(n) || n < 0 || n > 1000) return t('count.invalid');
      c.revisionsIncluded = n;
      break;
    }
    case 'currency': if (!/^[A-Za-z]{3}$/.test(value.trim())) return t('currency.invalid'); c.currency = value.trim().toUpperCase(); break;
    case 'tags': c.tags = [...new Set(value.split(',').map((x) => x.trim().replace(/^#/, '')).filter(Boolean))]; break;
    case 'links': c.links = value.split(/\r?\n/).map((x) => x.trim()).filter(Boolean); break;
    case 'notes': c.notes = value; break;
    default: return t('count.invalid');
  }
  return '';
}

/** Applies one of the profile's settings; returns '' or the message saying why it was refused. */
function setDocSetting(name, value) {
  const s = state.doc.settings;
  if (name === 'currency') {
    if (!/^[A-Za-z]{3}$/.test(value.trim())) return t('currency.invalid');
    s.currency = value.trim().toUpperCase();
  } else if (name === 'slots') {
    const n = Number(value);
    if (!Number.isInteger(n) || n < 1 || n > 999) return t('settings.slotsInvalid');
    s.slots = n;
  } else if (name === 'publicName') {
    if ([...value.trim()].length > 80) return t('settings.publicNameLong');
    s.publicName = value.trim();
  } else if (name === 'hoursPerDay') {
    const read = parseDecimal(value, getLang(), { max: 24, decimals: 2 });
    if (read.error) return numberProblem('hours', read);
    if (!(read.value > 0)) return t('settings.hoursInvalid');
    s.hoursPerDay = read.value;
  }
  return '';
}

const TITLE_MAX = 200;
const titleLength = (text) => [...text].length;

/** Asks once whether a deadline already gone by is meant. */
function confirmPastDeadline(date) {
  return confirmDialog(t('deadline.pastConfirm', { date: longDate(date) }), t('deadline.keepPast'));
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

/** The title's length against its limit, beside the field, updated as the user types. */
function showTitleCount(el) {
  const box = document.getElementById('title-count');
  if (!box) return;
  const n = titleLength(el.value.trim());
  box.textContent = `${n}/${TITLE_MAX}`;
  box.classList.toggle('over', n > TITLE_MAX);
}

const fieldKey = (el) => (el.dataset.field ? `${el.dataset.c}|${el.dataset.field}` : `settings|${el.dataset.docSetting}`);

/** Shows why a typed value was refused beside its field, and keeps the text for the next render. */
function refuseField(el, message) {
  state.fieldErrors[fieldKey(el)] = { text: el.value, message };
  showFieldMessage(el, message);
}

function acceptField(el) {
  if (!state.fieldErrors[fieldKey(el)]) return;
  delete state.fieldErrors[fieldKey(el)];
  showFieldMessage(el, '');
}

function showFieldMessage(el, message) {
  const box = document.getElementById(`err-${el.dataset.field || el.dataset.docSetting}`);
  if (box) box.textContent = message;
  if (message) el.setAttribute('aria-invalid', 'true');
  else el.removeAttribute('aria-invalid');
}

async function quickAdd(form) {
  const title = form.elements.title.value.trim();
  if (!title || titleLength(title) > TITLE_MAX) {
    toast(title ? t('title.tooLong', { count: titleLength(title), max: TITLE_MAX }) : t('quick.needTitle'));
    form.elements.title.focus();
    return;
  }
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
}

function sessionTimes(form) {
  return [parseDateTime(form.elements.start.value), parseDateTime(form.elements.end.value)];
}

async function submitForm(form) {
  const kind = form.dataset.form;
  const c = form.dataset.c ? commissionOf(form) : null;
  state.detailError = null;
  switch (kind) {
    case 'quick-add': quickAdd(form); return;
    case 'field-add': {
      const e = form.elements;
      state.fieldsError = addField(state.doc, { name: e.name.value, kind: e.kind.value, options: e.options.value });
      if (state.fieldsError) { scheduleRender(); return; }
      for (const el of form.elements) delete el.dataset.touched;
      form.reset();
      commit();
      return;
    }
    case 'client-doc': {
      const client = clientRecords().find((x) => x.id === form.dataset.client);
      const [from, to] = [parseDate(form.elements.from.value), parseDate(form.elements.to.value)];
      state.docError = !from || !to ? 'date.invalid' : from > to ? 'report.backwards' : '';
      if (client && !state.docError) state.docError = issueDocument(form.elements.kind.value, { client, from, to });
      scheduleRender();
      return;
    }
    case 'client-add': {
      const name = form.elements.name.value.trim();
      if (!name) return;
      if (clientRecords().some((x) => x.name.toLowerCase() === name.toLowerCase())) { toast(t('clients.exists')); return; }
      const rec = ensureClient(name);
      state.client = rec.id;
      commit();
      return;
    }
    case 'profile-add': {
      const id = createProfile(form.elements.name.value);
      if (id) switchProfile(id);
      return;
    }
    case 'session-add': case 'session-edit': {
      if (!c) return;
      const [start, end] = sessionTimes(form);
      const existing = kind === 'session-edit' ? c.sessions[Number(form.dataset.index)] : null;
      const problem = checkSession(state.doc, start, end, existing);
      if (problem) {
        state.detailError = { session: problem };
        const wrong = problem === 'session.invalid' ? (Number.isFinite(start) ? 'end' : 'start') : problem === 'session.overlap' ? 'start' : 'end';
        state.focusAfter = `[data-form="${kind}"] [name="${wrong}"]`;
        scheduleRender();
        return;
      }
      // A long session is more often a typing slip (a wrong day or hour) than a real one.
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
      for (const el of form.elements) delete el.dataset.touched;
      state.focusAfter = `tr[data-row="session"][data-index="${c.sessions.indexOf(session)}"]`;
      commit(c);
      return;
    }
    case 'payment-add': {
      if (!c) return;
      const currency = currencyOf(state.doc, c);
      const read = parseAmount(form.elements.amount.value, getLang(), currency);
      const date = parseDate(form.elements.date.value);
      let problem = null;
      if (read.error) problem = { field: 'amount', message: numberProblem('amount', read, currency) };
      else if (read.value === null) problem = { field: 'amount', message: t('payment.amountMissing') };
      else if (!(read.value > 0)) problem = { field: 'amount', message: t('payment.zero') };
      else if (!isDate(date)) problem = { field: 'date', message: t('date.invalid') };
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
      addPayment(c, form, { date, amount: read.value, kind: form.elements.kind.value === 'deposit' ? 'deposit' : 'instalment' });
      return;
    }
    case 'revision-add': {
      if (!c) return;
      if (!Array.isArray(c.revisions)) c.revisions = [];
      c.revisions.push({ stage: form.elements.stage.value, at: Date.now(), note: form.elements.note.value.trim() });
      for (const el of form.elements) delete el.dataset.touched;
      state.focusAfter = `li[data-row="revision"][data-index="${c.revisions.length - 1}"]`;
      commit(c);
      return;
    }
    default:
  }
}

function addPayment(c, form, fields) {
  const payment = { id: uid('p'), ...fields };
  if (!Array.isArray(c.payments)) c.payments = [];
  c.payments.push(payment);
  c.payments.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  for (const el of form.elements) delete el.dataset.touched;
  state.focusAfter = `tr[data-row="payment"][data-index="${c.payments.indexOf(payment)}"]`;
  commit(c);
}

// The keys of lists whose items sort by a member, so that an item put back lands where it was.
const ITEM_ORDER = { sessions: (a, b) => a.start - b.start, payments: (a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0) };

/** Removes a session, payment or revision of the open commission, offering to undo it. */
function removeItem(el, key, row, text) {
  const c = commissionOf(el);
  const list = c && Array.isArray(c[key]) ? c[key] : null;
  const at = Number(el.dataset.index);
  if (!list || !(at >= 0 && at < list.length)) return;
  const [item] = list.splice(at, 1);
  // The focus goes to the neighbour's remove button, or to the list's first field when none is left.
  state.focusAfter = list.length ? `[data-action="${row}-remove"][data-index="${Math.min(at, list.length - 1)}"]` : `[data-form="${row}-add"] input:not([type="hidden"])`;
  commit(c);
  offerUndo(t(text), () => {
    list.splice(Math.min(at, list.length), 0, item);
    if (ITEM_ORDER[key]) list.sort(ITEM_ORDER[key]);
    state.focusAfter = `[data-row="${row}"][data-index="${list.indexOf(item)}"]`;
    commit(c);
  });
}

/** Moves a commission to a stage; delivering it (it goes to the archive) can be undone. */
function moveStage(c, stage) {
  const delivering = stage === lastStage(state.doc) && c.done !== true;
  const before = delivering ? snapshot(c) : null;
  setStage(c, stage);
  if (!delivering || c.done !== true) return;
  offerUndo(t('undo.delivered', { title: c.title || t('commission.untitled') }), () => {
    const ran = restoreSnapshot(before);
    commit(c);
    if (ran) publishPresence();
  });
}

function lastTimedCommission() {
  const running = runningCommission();
  if (running) return running;
  if (state.selected) return findCommission(state.doc, state.selected);
  return lastWorked(state.doc);
}

function sendTheme(theme) {
  state.app.theme = theme;
  applyTheme(theme);
  saveApp();
  post(themeMessage(theme));
  scheduleRender();
}

function exportFile(kind) {
  const stamp = fileStamp();
  const profile = state.app.profiles.find((p) => p.id === state.profileId) || { id: state.profileId, name: state.profileId };
  let name;
  if (kind === 'sessions') download(name = `tarvelle-sessions-${stamp}.csv`, sessionsCsv(state.doc), 'text/csv;charset=utf-8');
  if (kind === 'commissions') download(name = `tarvelle-commissions-${stamp}.csv`, commissionsCsv(state.doc), 'text/csv;charset=utf-8');
  if (kind === 'backup') download(name = `tarvelle-backup-${state.profileId}-${stamp}.json`, backupJson(state.doc, { id: profile.id, name: profile.name }), 'application/json');
  if (kind === 'queue') {
    const share = state.app.share || {};
    // Every client of the queue needs a record to hold its public code; codes are saved before the page is made.
    const touched = [];
    for (const c of openCommissions(state.doc)) {
      if (!String(c.client || '').trim() || clientRecordOf(state.doc, c)) continue;
      const rec = ensureClient(c.client);
      c.clientId = rec.id;
      touched.push(c);
    }
    if (assignPublicCodes(state.doc) || touched.length) commit(...touched);
    const options = { names: share.names === true, deadlines: share.deadlines !== false, theme: share.theme === 'light' ? 'light' : 'dark', lang: share.lang || getLang() };
    download(name = `queue-${stamp}.html`, queuePage(state.doc, options), 'text/html;charset=utf-8');
  }
  toast(t('settings.exported', { file: name }));
}

/** Sessions from a CSV file: a preview of what would happen, and nothing changed until confirmed. */
async function importSessions(input) {
  const file = input.files && input.files[0];
  input.value = '';
  if (!file) return;
  const text = await file.text();
  const names = { stageNames: (id) => stageNames(state.doc, id) };
  const plan = planImport(state.doc, text, names);
  state.sessionsImportError = plan.error ? t(plan.error) : '';
  if (plan.error) { scheduleRender(); return; }
  if (!(await previewImport(plan))) return;
  // Planned again on the document as it is now, so nothing that changed meanwhile is overlapped.
  const final = planImport(state.doc, text, names);
  const touched = applyImport(state.doc, final, ({ title, client }) => {
    const rec = ensureClient(client);
    const c = newCommission(state.doc, { title, client: rec ? rec.name : '', clientId: rec ? rec.id : null, currency: (rec && rec.currency) || state.doc.settings.currency || 'EUR' });
    state.doc.commissions.push(c);
    return c;
  });
  commit(...touched);
  toast(t('csv.done', { count: final.add }));
}

function previewImport(plan) {
  const dialog = $('#confirm');
  const shown = plan.rows.slice(0, 200);
  const what = (r) => {
    if (r.status === 'add') return t('csv.status.add', { title: r.target.title || t('commission.untitled') });
    if (r.status === 'error') return t(r.error);
    return t(`csv.status.${r.status}`);
  };
  const when = (ms) => (Number.isFinite(ms) ? numericDateTime(ms) : '');
  const skipped = plan.rows.length - plan.add;
  dialog.innerHTML = html`<form method="dialog" class="confirm-box"><h2>${t('csv.previewTitle')}</h2>
    <p id="import-summary">${t('csv.summary', { count: plan.add, created: plan.created.length })} ${skipped ? t('csv.skipped', { count: skipped }) : ''}</p>
    <div class="table-wrap"><table class="grid compact"><thead><tr><th scope="col" class="num">${t('csv.line')}</th><th scope="col">${t('col.title')}</th><th scope="col">${t('col.client')}</th>
      <th scope="col">${t('col.start')}</th><th scope="col">${t('col.end')}</th><th scope="col">${t('csv.what')}</th></tr></thead>
      <tbody>${shown.map((r) => html`<tr class="import-${r.status}" data-line="${r.line}"><td class="num">${r.line}</td><td>${r.title}</td><td>${r.client}</td>
        <td>${when(r.start)}</td><td>${when(r.end)}</td><td>${what(r)}</td></tr>`)}</tbody></table></div>
    ${plan.rows.length > shown.length ? html`<p class="muted">${t('csv.more', { count: plan.rows.length - shown.length })}</p>` : ''}
    <div class="button-row end"><button value="cancel" class="btn ghost" autofocus>${t('confirm.cancel')}</button>
      <button value="ok" class="btn primary" id="confirm-ok" ${plan.add ? '' : 'disabled'}>${t('csv.confirm', { count: plan.add })}</button></div></form>`.text;
  dialog.classList.add('import-preview');
  dialog.showModal();
  // Answered by this opening's own form or by Esc: a close event can still be on its way from
  // the dialog's previous opening, so it is not what decides.
  const form = dialog.querySelector('form');
  return new Promise((resolve) => {
    const done = (ok) => {
      dialog.removeEventListener('cancel', cancelled);
      dialog.classList.remove('import-preview');
      resolve(ok);
    };
    const cancelled = () => done(false);
    form.addEventListener('submit', (event) => done(event.submitter?.value === 'ok'), { once: true });
    dialog.addEventListener('cancel', cancelled);
  });
}

async function importFile(input) {
  const file = input.files && input.files[0];
  input.value = '';
  if (!file) return;
  const text = await file.text();
  const result = readBackup(text);
  if (result.error) {
    state.importError = t(result.error, { detail: result.detail || '' });
    scheduleRender();
    return;
  }
  state.importError = '';
  const profile = state.app.profiles.find((p) => p.id === state.profileId);
  if (!(await confirmDialog(t('import.confirm', { name: profile?.name || state.profileId, count: result.doc.commissions.length })))) return;
  replaceDocument(result.doc);
  toast(t('import.done'));
}

// ---- events ------------------------------------------------------------------------------

const actions = {
  view: (el) => { state.view = el.dataset.view; state.selected = null; state.fieldErrors = {}; scheduleRender(); $('#view').focus({ preventScroll: true }); },
  timer: (el) => { const c = commissionOf(el); if (c) toggleTimer(c); },
  open: (el) => { state.selected = el.dataset.c; state.editSession = null; state.detailError = null; state.fieldErrors = {}; render(); $('#d-title')?.focus(); },
  'close-detail': () => $('#detail').close(),
  'stage-step': (el) => {
    const c = commissionOf(el);
    if (!c) return;
    const ids = stageIds(state.doc);
    const next = ids[ids.indexOf(stageOf(state.doc, c)) + Number(el.dataset.step)];
    if (next) moveStage(c, next);
  },
  'mark-done': (el) => { const c = commissionOf(el); if (c) moveStage(c, lastStage(state.doc)); },
  reopen: (el) => {
    const c = commissionOf(el);
    if (!c) return;
    const ids = stageIds(state.doc);
    moveStage(c, stageOf(state.doc, c) === ids[ids.length - 1] ? ids[Math.max(0, ids.length - 2)] : stageOf(state.doc, c));
  },
  'delete-commission': async (el) => {
    const c = commissionOf(el);
    const title = c && (c.title || t('commission.untitled'));
    if (!c || !(await confirmDialog(t('detail.deleteConfirm', { title }), t('detail.delete')))) return;
    const before = snapshot(c);
    if (runningCommission() === c) toggleTimer(c);
    const list = state.doc.commissions;
    const at = list.indexOf(c);
    list.splice(at, 1);
    state.selected = null;
    commit();
    offerUndo(t('undo.commission', { title }), () => {
      list.splice(Math.min(at, list.length), 0, c);
      const ran = restoreSnapshot(before);
      commit(c);
      if (ran) publishPresence();
    });
  },
  'session-edit': (el) => { state.editSession = Number(el.dataset.index); scheduleRender(); },
  'session-cancel': () => { state.editSession = null; state.detailError = null; scheduleRender(); },
  'session-remove': (el) => { state.editSession = null; removeItem(el, 'sessions', 'session', 'undo.session'); },
  'payment-remove': (el) => removeItem(el, 'payments', 'payment', 'undo.payment'),
  'revision-remove': (el) => removeItem(el, 'revisions', 'revision', 'undo.revision'),
  undo: () => undoLast(),
  sort: (el) => {
    const key = SORT_KEYS.includes(el.dataset.sort) ? el.dataset.sort : 'deadline';
    const now = state.listSort || { key: 'deadline', dir: 1 };
    state.listSort = { key, dir: now.key === key ? -now.dir : 1 };
    rewind('list');
    scheduleRender();
  },
  continue: () => continueLast(),
  'board-older': () => { state.boardOlder = !state.boardOlder; rewind(`col:${lastStage(state.doc)}`); scheduleRender(); },
  'focus-quick': () => $('#q-title').focus(),
  month: (el) => { state.calMonth = el.dataset.month; state.calDay = null; scheduleRender(); },
  'day-more': (el) => {
    const day = el.dataset.day;
    state.calDay = state.calDay === day ? null : day;
    // Unfolded, the keyboard goes on at the first delivery that was hidden; folded, back to the button.
    state.focusAfter = state.calDay ? `.day[data-day="${day}"] [data-c="${el.dataset.next}"]` : `.day[data-day="${day}"] [data-action="day-more"]`;
    scheduleRender();
  },
  client: (el) => { state.client = el.dataset.client; state.docError = ''; scheduleRender(); },
  'client-delete': async (el) => {
    const rec = clientRecords().find((x) => x.id === el.dataset.client);
    if (!rec || !(await confirmDialog(t('clients.deleteConfirm', { name: rec.name }), t('clients.delete')))) return;
    const clients = state.doc.clients;
    const at = clients.indexOf(rec);
    clients.splice(at, 1);
    const touched = [];
    for (const c of state.doc.commissions) if (c && c.clientId === rec.id) { c.clientId = null; touched.push(c); }
    state.client = null;
    commit(...touched);
    offerUndo(t('undo.client', { name: rec.name }), () => {
      clients.splice(Math.min(at, clients.length), 0, rec);
      for (const c of touched) c.clientId = rec.id;
      state.client = rec.id;
      commit(...touched);
    });
  },
  preset: (el) => sendTheme({ ...PRESETS[el.dataset.preset], preset: el.dataset.preset }),
  'apply-update': () => applyUpdate(),
  'date-pick': (el) => {
    // The engine's calendar, opened on the typed date; what is picked is written back in the
    // interface's own order and handled as if typed.
    const field = el.previousElementSibling;
    const native = el.nextElementSibling;
    if (field.dataset.date === 'datetime') {
      const ms = parseDateTime(field.value);
      native.value = Number.isFinite(ms) ? localDateTime(ms) : '';
    } else {
      native.value = parseDate(field.value) || '';
    }
    native.onchange = () => {
      if (!native.value) return;
      field.value = field.dataset.date === 'datetime' ? numericDateTime(parseDateTime(native.value)) : numericDate(native.value);
      field.dispatchEvent(new Event('input', { bubbles: true }));
      field.dispatchEvent(new Event('change', { bubbles: true }));
      field.focus();
    };
    try { native.showPicker(); } catch { field.focus(); }
  },
  dismiss: () => { state.notice = null; scheduleRender(); },
  'profile-switch': (el) => switchProfile(el.dataset.profile),
  'profile-delete': async (el) => {
    const p = state.app.profiles.find((x) => x.id === el.dataset.profile);
    if (!p) return;
    if (state.app.profiles.length < 2) { toast(t('settings.lastProfile')); return; }
    if (await confirmDialog(t('settings.deleteProfileConfirm', { name: p.name }), t('settings.delete'))) deleteProfile(p.id);
  },
  'stage-add': () => {
    const stages = state.doc.stages;
    stages.splice(Math.max(0, stages.length - 1), 0, { id: uid('s'), name: t('stage.new') });
    commit();
  },
  'stage-move': (el) => {
    const stages = state.doc.stages;
    const i = stages.findIndex((s) => s && String(s.id) === el.dataset.stage);
    const j = i + Number(el.dataset.step);
    if (i < 0 || j < 0 || j >= stages.length) return;
    [stages[i], stages[j]] = [stages[j], stages[i]];
    commit();
  },
  'stage-remove': (el) => {
    const stages = state.doc.stages;
    const i = stages.findIndex((s) => s && String(s.id) === el.dataset.stage);
    if (i < 0 || stages.length < 3 || state.doc.commissions.some((c) => c && stageOf(state.doc, c) === el.dataset.stage)) return;
    const name = stageName(state.doc, stages[i].id);
    const [removed] = stages.splice(i, 1);
    commit();
    offerUndo(t('undo.stage', { name }), () => {
      stages.splice(Math.min(i, stages.length), 0, removed);
      commit();
    });
  },
  'export-sessions': () => exportFile('sessions'),
  'export-commissions': () => exportFile('commissions'),
  'export-backup': () => exportFile('backup'),
  'export-queue': () => exportFile('queue'),
  'field-remove': async (el) => {
    const uses = Number(el.dataset.uses) || 0;
    const name = el.getAttribute('aria-label');
    if (uses && !(await confirmDialog(t('fields.removeConfirm', { count: uses }), name))) return;
    commit(...removeField(state.doc, el.dataset.def));
  },
  'new-codes': async () => {
    if (!(await confirmDialog(t('settings.newCodesConfirm'), t('settings.newCodes')))) return;
    assignPublicCodes(state.doc, { fresh: true });
    commit();
    toast(t('settings.newCodesDone'));
  },
  issue: (el) => {
    const c = commissionOf(el);
    if (c) issueDocument(el.dataset.kind, { commission: c });
  },
  'export-report': () => {
    const report = currentReport(today());
    if (!report || !report.rows.length) return;
    const name = `tarvelle-report-${report.group}-${report.from}-${report.to}.csv`;
    download(name, reportCsv(report), 'text/csv;charset=utf-8');
    toast(t('settings.exported', { file: name }));
  },
  'open-data': () => post({ type: 'openData' }),
  help: () => post({ type: 'openUrl', url: `${state.host.api}/help?lang=${getLang()}` }),
  shortcuts: () => showShortcuts(),
  copy: async (el) => {
    try { await navigator.clipboard.writeText(el.dataset.text); toast(t('detail.copied')); } catch { /* clipboard not allowed */ }
  },
};

function onClick(event) {
  const el = event.target.closest('[data-action]');
  if (!el || el.disabled) return;
  const action = actions[el.dataset.action];
  if (action) {
    event.preventDefault();
    action(el, event);
  }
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
  if (el.id === 'search') {
    state.filters.search = el.value;
    rewind('list');
    scheduleRender();
  } else if (el.dataset.field && !el.dataset.date && !el.dataset.checked && el.tagName !== 'SELECT') {
    // Saved as the user types, so nothing is lost if the window closes mid-edit; the client
    // record is only looked up or made once the field is left.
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
  } else if (el.dataset.clientField && el.dataset.clientField !== 'name') {
    const rec = clientRecords().find((x) => x.id === el.dataset.client);
    if (rec && el.dataset.clientField !== 'currency') {
      rec[el.dataset.clientField] = el.value;
      commitQuiet();
    }
  } else if (el.dataset.theme) {
    applyTheme(completeTheme(customColours()));
  }
}

function customColours() {
  const get = (k) => $(`input[data-theme="${k}"]`).value;
  return { color: get('color'), accent: get('accent'), accent2: get('accent2') };
}

function onChange(event) {
  const el = event.target;
  delete el.dataset.typing;
  const d = el.dataset;
  if (d.field) {
    const c = commissionOf(el);
    if (!c) return;
    if (d.field === 'stage') { moveStage(c, el.value); return; }
    if (d.field === 'deadline') { changeDeadline(c, el); return; }
    const problem = setField(c, d.field, el);
    if (problem) { refuseField(el, problem); return; }
    acceptField(el);
    commit(c);
  } else if (d.filter) {
    state.filters[d.filter] = el.value;
    rewind('list');
    scheduleRender();
  } else if (d.report) {
    changeReport(d.report, el);
  } else if (d.invoicing) {
    changeInvoicing(d.invoicing, el);
  } else if (d.fieldDef) {
    state.fieldsError = changeField(state.doc, d.def, d.fieldDef, el.value);
    if (state.fieldsError) scheduleRender();
    else commit();
  } else if (d.setting) {
    changeSetting(d.setting, el);
  } else if (d.theme) {
    sendTheme({ ...completeTheme(customColours()), preset: '' });
    scheduleRender();
  } else if (d.docSetting) {
    const problem = setDocSetting(d.docSetting, el.value);
    if (problem) { refuseField(el, problem); return; }
    acceptField(el);
    commit();
  } else if (d.workday !== undefined) {
    const days = new Set((state.doc.settings.workdays || []).map(Number));
    if (el.checked) days.add(Number(d.workday)); else days.delete(Number(d.workday));
    state.doc.settings.workdays = [...days].sort();
    commit();
  } else if (d.share) {
    state.app.share = { ...(state.app.share || {}), [d.share]: el.type === 'checkbox' ? el.checked : el.value };
    saveApp();
  } else if (d.docFlag) {
    state.doc.settings[d.docFlag] = el.checked;
    commit();
  } else if (d.profileName) {
    renameProfile(d.profileName, el.value);
    renderChrome();
    scheduleRender();
  } else if (d.stageName) {
    const stage = state.doc.stages.find((s) => s && String(s.id) === d.stageName);
    if (!stage) return;
    if (el.value.trim()) stage.name = el.value.trim(); else delete stage.name;
    commit();
    publishPresence();
  } else if (d.clientField) {
    changeClient(d.client, d.clientField, el);
  } else if (d.actionChange === 'import') {
    importFile(el);
  } else if (d.actionChange === 'import-sessions') {
    importSessions(el);
  } else if (d.actionChange === 'profile') {
    switchProfile(el.value);
  }
}

/**
 * Saves an invoice or receipt of one commission, or of a client over a period, through the
 * download path; a number newly given is kept in the document. Returns '' or the reason key.
 */
function issueDocument(kind, { commission, client, from = '', to = '' }) {
  if (kind !== 'invoice' && kind !== 'receipt') return 'doc.nothing';
  const items = commission ? [commission] : clientCommissions(state.doc, client, from, to, kind);
  if (!items.length) return 'doc.nothing';
  if (kind === 'receipt' && !items.some((c) => paymentsOf(c).length)) {
    toast(t('doc.noPayments'));
    return 'doc.noPayments';
  }
  const who = client || clientRecords().find((x) => (commission.clientId && x.id === commission.clientId) || x.name === commission.client)
    || { name: commission.client || '', contact: '' };
  const { number, date, fresh } = issue(state.doc, kind, scopeOf({ commission, client: who.name, from, to }), today());
  const name = fileNameFor(kind, number);
  download(name, documentPage(state.doc, { kind, number, date, items, client: who, from, to }), 'text/html;charset=utf-8');
  if (fresh) commit();
  toast(t('settings.exported', { file: name }));
  return '';
}

function changeInvoicing(name, el) {
  const rec = invoicingRecord(state.doc);
  state.invoicingError = '';
  if (name === 'next' || name === 'receiptNext') {
    const text = el.value.trim();
    if (!/^\d{1,9}$/.test(text) || Number(text) < 1) {
      state.invoicingError = 'doc.badNumber';
      scheduleRender();
      return;
    }
    rec[name] = Number(text);
  } else if (['name', 'contact', 'note', 'prefix'].includes(name)) {
    rec[name] = name === 'contact' || name === 'note' ? el.value : el.value.trim();
  }
  commit();
}

function changeReport(name, el) {
  const r = reportSettings();
  if (name === 'period' && PERIODS.includes(el.value)) {
    // A custom period starts from the one shown before, so the user only adjusts it.
    if (el.value === 'custom' && !(r.from && r.to)) Object.assign(r, periodRange(r.period, today()));
    r.period = el.value;
  } else if (name === 'group' && GROUPS.includes(el.value)) {
    r.group = el.value;
  } else if (name === 'from' || name === 'to') {
    const date = parseDate(el.value);
    if (!date) {
      r.error = 'date.invalid';
      scheduleRender();
      return;
    }
    r[name] = date;
  }
  r.error = r.period === 'custom' && r.from > r.to ? 'report.backwards' : '';
  scheduleRender();
}

function changeSetting(name, el) {
  const app = state.app;
  if (name === 'lang') {
    app.lang = el.value === 'en' ? 'en' : 'es';
    setLang(app.lang);
    saveApp();
    renderChrome();
    publishPresence();
  } else if (name === 'date-order') {
    app.dateOrder = ['dmy', 'mdy', 'ymd'].includes(el.value) ? el.value : 'auto';
    setDateOrder(app.dateOrder);
    saveApp();
    renderChrome();
  } else if (name === 'tray') {
    app.tray = el.checked;
    saveApp();
  } else if (name === 'autostart') {
    state.host.autostart = el.checked;
    post({ type: 'autostart', on: el.checked });
  } else if (name === 'presence-on') {
    app.presence = { ...(app.presence || {}), on: el.checked };
    saveApp();
    presenceSwitched();
  } else if (name === 'presence-client') {
    app.presence = { ...(app.presence || {}), showClient: el.checked };
    saveApp();
    publishPresence();
  }
  scheduleRender();
}

function changeClient(id, field, el) {
  const rec = clientRecords().find((x) => x.id === id);
  if (!rec) return;
  const value = el.value.trim();
  const touched = [];
  if (field === 'name') {
    if (!value || clientRecords().some((x) => x !== rec && x.name.toLowerCase() === value.toLowerCase())) {
      if (value) toast(t('clients.exists'));
      scheduleRender();
      return;
    }
    for (const c of state.doc.commissions) {
      if (c && (c.clientId === rec.id || c.client === rec.name)) { c.client = value; c.clientId = rec.id; touched.push(c); }
    }
    rec.name = value;
  } else if (field === 'currency') {
    if (value && !/^[A-Za-z]{3}$/.test(value)) { scheduleRender(); return; }
    rec.currency = value.toUpperCase();
  } else {
    rec[field] = field === 'notes' ? el.value : value;
  }
  commit(...touched);
}

function onKey(event) {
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
    actions.view({ dataset: { view: VIEW_ORDER[Number(key) - 1] } });
  }
}

function onDrag(event) {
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

// ---- start -------------------------------------------------------------------------------

function start() {
  const reloading = boot(startupGlobals());
  applyTheme(currentTheme(state.app));
  try {
    const saved = sessionStorage.getItem('tarvelle.view');
    if (saved && VIEWS[saved]) state.view = saved;
  } catch { /* no session storage */ }
  renderChrome();
  subscribe(scheduleRender);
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
  $('#detail').addEventListener('close', () => { state.selected = null; state.editSession = null; state.detailError = null; state.fieldErrors = {}; placeUndoBar(); scheduleRender(); });
  onHostMessage(hostMessage);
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
    dayChanged: () => { if (today() !== lastToday) scheduleRender(); },
  });
  subscribe(timerChanged);
  warmCache();
}

start();
