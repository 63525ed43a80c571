// Drawing the page: the frame (navigation, quick add, timer chip, banners), the current view
// and the commission dialog, redrawn in place so focus, typing and scroll places survive.
import { hasHost } from '../bridge.js';
import { html, raw, stopwatch, today } from '../util.js';
import { historyButtons, placeUndoBar } from '../undo.js';
import { findCommission, lastWorked, openCommissions } from '../model.js';
import { t } from '../i18n.js';
import { elapsedNow, runningCommission, sessionNow, state } from '../store.js';
import { ICON, dateInput } from '../views/parts.js';
import { renderBoard } from '../views/board.js';
import { renderList } from '../views/list.js';
import { renderCalendar } from '../views/calendar.js';
import { clientRecords, renderClients } from '../views/clients.js';
import { renderInsight } from '../views/insight.js';
import { renderReports } from '../views/reports.js';
import { renderSettings } from '../views/settings.js';
import { renderDetail, typeOptions } from '../views/detail.js';
import { expandStub, resetRegions, settle } from '../views/virtual.js';
import { morph } from '../views/morph.js';
import { programBanners } from './host.js';

export const VIEWS = {
  board: renderBoard, list: renderList, calendar: renderCalendar, clients: renderClients, insight: renderInsight, reports: renderReports, settings: renderSettings,
};
export const VIEW_ORDER = Object.keys(VIEWS);
export const $ = (sel, root = document) => root.querySelector(sel);

export function renderChrome() {
  $('#nav').innerHTML = html`<div class="brand"><span class="logo" aria-hidden="true"></span><span>${t('app.name')}</span></div>
    <label class="profile-pick"><span class="sr-only">${t('nav.profile')}</span>
      <select id="profile-select" data-action-change="profile" aria-label="${t('nav.profile')}">${state.app.profiles.map((p) =>
        html`<option value="${p.id}" ${p.id === state.profileId ? 'selected' : ''}>${p.name}</option>`)}</select></label>
    <nav aria-label="${t('nav.main')}"><ul class="plain">${VIEW_ORDER.map((v, i) => html`<li><button type="button" class="nav-btn" data-action="view" data-view="${v}"
      aria-current="${state.view === v ? 'page' : 'false'}" title="${t(`nav.${v}`)} (${i + 1})">${raw(ICON[v])}<span>${t(`nav.${v}`)}</span></button></li>`)}</ul></nav>
    <p class="slots" id="slots"></p><div class="nav-end" id="nav-end"></div>`.text;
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
export function scheduleRender() {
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
export function replace(root, markup) {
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
export function noteScroll(event) {
  const el = event.target;
  if (el instanceof Element) scrolledTo.set(el, [el.scrollTop, el.scrollLeft]);
}

/** Forgets where a box was scrolled to, so that the next redraw leaves it where it is now. */
export function forgetScroll(el) {
  scrolledTo.delete(el);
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
export function render() {
  const began = performance.now();
  const todayText = today();
  lastToday = todayText;
  for (const b of document.querySelectorAll('.nav-btn[data-view]')) b.setAttribute('aria-current', b.dataset.view === state.view ? 'page' : 'false');
  const open = openCommissions(state.doc).length;
  const slots = $('#slots');
  // The narrow sidebar has room for the short form only; the whole text stays for screen readers.
  paint(slots, html`<span class="slots-long">${t('slots.used', { open, slots: state.doc.settings.slots })}</span><span class="slots-short" aria-hidden="true">${open}/${state.doc.settings.slots}</span>`.text);
  slots.title = t('slots.used', { open, slots: state.doc.settings.slots });
  slots.classList.toggle('full', open >= Number(state.doc.settings.slots));
  renderTimerChip();
  paint($('#history'), historyButtons());
  $('#history').setAttribute('aria-label', t('history.label'));
  renderBanners();
  // Without a notification area there is no tray menu to quit from: the page offers it.
  paint($('#nav-end'), hasHost && state.tray === false
    ? html`<button type="button" class="nav-btn nav-quit" data-action="quit" aria-label="${t('app.quit')}" title="${t('app.quit')}">${raw(ICON.quit)}<span>${t('app.quit')}</span></button>`.text : '');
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
  out.push(...programBanners());
  paint($('#banners'), out.map((x) => x.text).join(''));
}

function paintSwatches() {
  for (const s of document.querySelectorAll('.swatch[data-bg]')) {
    s.style.background = `linear-gradient(135deg, ${s.dataset.bg} 0 50%, ${s.dataset.fg} 50% 75%, ${s.dataset.fg2} 75%)`;
  }
}

let lastToday = '';
/** Draws the page again when the day turned over since it was last drawn. */
export function dayChanged() {
  if (today() !== lastToday) scheduleRender();
}

/** Only the text of the elements that show the running time changes: the session and the total. */
export function updateTimerText() {
  const session = $('#elapsed');
  if (session && session.firstChild) session.firstChild.nodeValue = stopwatch(sessionNow());
  const total = $('#chip-total');
  if (total && total.firstChild) total.firstChild.nodeValue = stopwatch(elapsedNow());
}
