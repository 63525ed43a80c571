// Start of the page: takes the host's documents, draws the views and handles every user action.
import { hasHost, onHostMessage, post, startupGlobals } from './bridge.js';
import { html, isDate, localDateTime, num, raw, stopwatch, today, uid } from './util.js';
import {
  checkSession, findCommission, lastStage, newCommission, openCommissions, readBackup, sessionsOf, stageIds, stageOf,
} from './model.js';
import { getLang, missingTexts, numericDate, numericDateTime, parseDate, parseDateTime, setLang, t, typeKey } from './i18n.js';
import {
  applyUpdate, boot, commit, commitQuiet, createProfile, deleteProfile, elapsedNow, hostMessage, presenceStarted,
  presenceSwitched, publishPresence, renameProfile, replaceDocument, runningCommission, saveApp, setStage, state,
  subscribe, switchProfile, toggleTimer, warmCache,
} from './store.js';
import { PRESETS, applyTheme, completeTheme, currentTheme, themeMessage } from './theme.js';
import { backupJson, commissionsCsv, download, fileStamp, queuePage, sessionsCsv } from './exporters.js';
import { ICON, dateInput } from './views/parts.js';
import { renderBoard } from './views/board.js';
import { renderList } from './views/list.js';
import { renderCalendar } from './views/calendar.js';
import { clientRecords, renderClients } from './views/clients.js';
import { renderInsight } from './views/insight.js';
import { renderSettings } from './views/settings.js';
import { renderDetail, typeOptions } from './views/detail.js';

const VIEWS = {
  board: renderBoard, list: renderList, calendar: renderCalendar, clients: renderClients, insight: renderInsight, settings: renderSettings,
};
const VIEW_ORDER = Object.keys(VIEWS);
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
    <input id="q-title" name="title" type="text" maxlength="200" placeholder="${t('quick.titlePlaceholder')}" autocomplete="off">
    <label class="sr-only" for="q-client">${t('quick.client')}</label>
    <input id="q-client" name="client" type="text" maxlength="120" list="clients-list" placeholder="${t('quick.client')}" autocomplete="off">
    <label class="sr-only" for="q-deadline">${t('quick.deadline')}</label>
    ${dateInput({ attrs: `id="q-deadline" name="deadline" title="${t('quick.deadline')}"` })}
    <button type="submit" class="btn primary">${raw(ICON.plus)} ${t('quick.add')}</button>`.text;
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

/** Redraws a part of the page, keeping focus, caret and half-typed form inputs. */
function replace(root, markup) {
  const active = document.activeElement;
  const key = active && root.contains(active) ? focusKey(active) : null;
  const caret = key && typeof active.selectionStart === 'number' ? [active.selectionStart, active.selectionEnd] : null;
  const pending = [];
  for (const form of root.querySelectorAll('form[data-form]')) {
    for (const el of form.elements) if (el.name && el.dataset.touched) pending.push([`${form.dataset.form}|${form.dataset.c || ''}|${el.name}`, el.value]);
  }
  root.innerHTML = markup;
  for (const [k, value] of pending) {
    const [form, c, name] = k.split('|');
    const el = root.querySelector(`form[data-form="${form}"]${c ? `[data-c="${CSS.escape(c)}"]` : ''} [name="${name}"]`);
    if (el) { el.value = value; el.dataset.touched = '1'; }
  }
  if (key) {
    const next = [...root.querySelectorAll('input,select,textarea,button,a[href]')].find((el) => focusKey(el) === key);
    if (next) {
      next.focus({ preventScroll: true });
      if (caret && typeof next.setSelectionRange === 'function' && next.type !== 'number' && next.type !== 'date') {
        try { next.setSelectionRange(caret[0], caret[1]); } catch { /* not a text field */ }
      }
    }
  }
}

function focusKey(el) {
  if (el.id) return `#${el.id}`;
  const d = el.dataset;
  return [el.tagName, d.field, d.action, d.c, d.index, d.view, d.setting, d.theme, d.stage, d.stageName, d.profile, d.client, d.clientField, el.name, el.closest('form')?.dataset.form].join('|');
}

function render() {
  const todayText = today();
  lastToday = todayText;
  for (const b of document.querySelectorAll('.nav-btn')) b.setAttribute('aria-current', b.dataset.view === state.view ? 'page' : 'false');
  const open = openCommissions(state.doc).length;
  const slots = $('#slots');
  slots.textContent = t('slots.used', { open, slots: state.doc.settings.slots });
  slots.classList.toggle('full', open >= Number(state.doc.settings.slots));
  renderTimerChip();
  renderBanners();
  $('#clients-list').innerHTML = html`${clientRecords().map((c) => html`<option value="${c.name}"></option>`)}`.text;
  const view = $('#view');
  view.dataset.view = state.view;
  replace(view, VIEWS[state.view](todayText).text);
  paintSwatches();
  const dialog = $('#detail');
  if (state.selected && findCommission(state.doc, state.selected)) {
    replace(dialog, renderDetail().text);
    if (!dialog.open) dialog.showModal();
  } else if (dialog.open) {
    dialog.close();
  }
  document.documentElement.dataset.ready = '1';
}

function renderTimerChip() {
  const c = runningCommission();
  const chip = $('#timer-chip');
  chip.classList.toggle('on', !!c);
  chip.innerHTML = c
    ? html`<span class="pulse" aria-hidden="true"></span><button type="button" class="link chip-title" data-action="open" data-c="${c.id}" title="${t('timer.running', { name: c.title || t('commission.untitled') })}">${c.title || t('commission.untitled')}</button>
      <span class="elapsed" id="elapsed" aria-live="off">${stopwatch(elapsedNow())}</span>
      <button type="button" class="btn small primary" data-action="timer" data-c="${c.id}" aria-label="${t('timer.stop')}" title="${t('timer.stop')} (T)">${raw(ICON.stop)}</button>`.text
    : html`<span class="muted">${t('timer.idle')}</span>`.text;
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
  $('#banners').innerHTML = out.map((x) => x.text).join('');
}

function paintSwatches() {
  for (const s of document.querySelectorAll('.swatch[data-bg]')) {
    s.style.background = `linear-gradient(135deg, ${s.dataset.bg} 0 50%, ${s.dataset.fg} 50% 75%, ${s.dataset.fg2} 75%)`;
  }
}

let lastToday = '';
function tick() {
  const c = runningCommission();
  if (c) {
    const el = $('#elapsed');
    if (el) el.textContent = stopwatch(elapsedNow());
  }
  if (today() !== lastToday) scheduleRender();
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
    ${row('N', t('keys.new'))}${row('/', t('keys.search'))}${row('1 – 6', t('keys.views'))}${row('T', t('keys.timer'))}${row('?', t('keys.help'))}${row('Esc', t('keys.close'))}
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

/** Applies one field of the commission dialog; returns false when the value is refused. */
function setField(c, field, el) {
  const value = el.value;
  switch (field) {
    case 'title': c.title = value.trim(); break;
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
      if (date === null) return false;
      c.deadline = date;
      break;
    }
    case 'price': case 'estimateHours': {
      const n = num(value, NaN);
      if (!(n >= 0)) return false;
      c[field] = Math.round(n * 100) / 100;
      break;
    }
    case 'revisionsIncluded': {
      const n = num(value, NaN);
      if (!(n >= 0)) return false;
      c.revisionsIncluded = Math.floor(n);
      break;
    }
    case 'currency': if (!/^[A-Za-z]{3}$/.test(value.trim())) return false; c.currency = value.trim().toUpperCase(); break;
    case 'tags': c.tags = [...new Set(value.split(',').map((x) => x.trim().replace(/^#/, '')).filter(Boolean))]; break;
    case 'links': c.links = value.split(/\r?\n/).map((x) => x.trim()).filter(Boolean); break;
    case 'notes': c.notes = value; break;
    default: return false;
  }
  return true;
}

function quickAdd(form) {
  const title = form.elements.title.value.trim();
  if (!title) {
    toast(t('quick.needTitle'));
    form.elements.title.focus();
    return;
  }
  const deadline = parseDate(form.elements.deadline.value);
  if (deadline === null) {
    toast(t('date.invalid'));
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

function submitForm(form) {
  const kind = form.dataset.form;
  const c = form.dataset.c ? commissionOf(form) : null;
  state.detailError = null;
  switch (kind) {
    case 'quick-add': quickAdd(form); return;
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
        scheduleRender();
        return;
      }
      if (existing) Object.assign(existing, { start, end, stage: form.elements.stage.value });
      else {
        if (!Array.isArray(c.sessions)) c.sessions = [];
        c.sessions.push({ start, end, stage: form.elements.stage.value });
        c.sessions.sort((a, b) => a.start - b.start);
        toast(t('detail.sessionAdded'));
      }
      state.editSession = null;
      for (const el of form.elements) delete el.dataset.touched;
      commit(c);
      return;
    }
    case 'payment-add': {
      if (!c) return;
      const amount = Math.round(num(form.elements.amount.value, NaN) * 100) / 100;
      const date = parseDate(form.elements.date.value);
      if (!(amount > 0) || !isDate(date)) {
        state.detailError = { payment: 'payment.invalid' };
        scheduleRender();
        return;
      }
      if (!Array.isArray(c.payments)) c.payments = [];
      c.payments.push({ id: uid('p'), date, amount, kind: form.elements.kind.value === 'deposit' ? 'deposit' : 'instalment' });
      c.payments.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
      for (const el of form.elements) delete el.dataset.touched;
      commit(c);
      return;
    }
    case 'revision-add': {
      if (!c) return;
      if (!Array.isArray(c.revisions)) c.revisions = [];
      c.revisions.push({ stage: form.elements.stage.value, at: Date.now(), note: form.elements.note.value.trim() });
      for (const el of form.elements) delete el.dataset.touched;
      commit(c);
      return;
    }
    default:
  }
}

function lastTimedCommission() {
  const running = runningCommission();
  if (running) return running;
  if (state.selected) return findCommission(state.doc, state.selected);
  let best = null, at = -1;
  for (const c of state.doc.commissions) {
    if (!c || c.done === true) continue;
    const s = sessionsOf(c);
    const end = s.length ? s[s.length - 1].end : -1;
    if (end > at) { at = end; best = c; }
  }
  return best;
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
    download(name = `queue-${stamp}.html`, queuePage(state.doc, { names: share.names === true, deadlines: share.deadlines !== false, profileName: '' }), 'text/html;charset=utf-8');
  }
  toast(t('settings.exported', { file: name }));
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
  view: (el) => { state.view = el.dataset.view; state.selected = null; scheduleRender(); $('#view').focus({ preventScroll: true }); },
  timer: (el) => { const c = commissionOf(el); if (c) toggleTimer(c); },
  open: (el) => { state.selected = el.dataset.c; state.editSession = null; state.detailError = null; render(); $('#d-title')?.focus(); },
  'close-detail': () => $('#detail').close(),
  'stage-step': (el) => {
    const c = commissionOf(el);
    if (!c) return;
    const ids = stageIds(state.doc);
    const next = ids[ids.indexOf(stageOf(state.doc, c)) + Number(el.dataset.step)];
    if (next) setStage(c, next);
  },
  'mark-done': (el) => { const c = commissionOf(el); if (c) setStage(c, lastStage(state.doc)); },
  reopen: (el) => {
    const c = commissionOf(el);
    if (!c) return;
    const ids = stageIds(state.doc);
    setStage(c, stageOf(state.doc, c) === ids[ids.length - 1] ? ids[Math.max(0, ids.length - 2)] : stageOf(state.doc, c));
  },
  'delete-commission': async (el) => {
    const c = commissionOf(el);
    if (!c || !(await confirmDialog(t('detail.deleteConfirm', { title: c.title || t('commission.untitled') }), t('detail.delete')))) return;
    if (runningCommission() === c) toggleTimer(c);
    state.doc.commissions.splice(state.doc.commissions.indexOf(c), 1);
    state.selected = null;
    commit();
  },
  'session-edit': (el) => { state.editSession = Number(el.dataset.index); scheduleRender(); },
  'session-cancel': () => { state.editSession = null; state.detailError = null; scheduleRender(); },
  'session-remove': (el) => { const c = commissionOf(el); if (c) { c.sessions.splice(Number(el.dataset.index), 1); state.editSession = null; commit(c); } },
  'payment-remove': (el) => { const c = commissionOf(el); if (c) { c.payments.splice(Number(el.dataset.index), 1); commit(c); } },
  'revision-remove': (el) => { const c = commissionOf(el); if (c) { c.revisions.splice(Number(el.dataset.index), 1); commit(c); } },
  'list-more': () => { state.listLimit = (state.listLimit || 300) + 300; scheduleRender(); },
  month: (el) => { state.calMonth = el.dataset.month; scheduleRender(); },
  client: (el) => { state.client = el.dataset.client; scheduleRender(); },
  'client-delete': async (el) => {
    const rec = clientRecords().find((x) => x.id === el.dataset.client);
    if (!rec || !(await confirmDialog(t('clients.deleteConfirm', { name: rec.name }), t('clients.delete')))) return;
    state.doc.clients.splice(state.doc.clients.indexOf(rec), 1);
    const touched = [];
    for (const c of state.doc.commissions) if (c && c.clientId === rec.id) { c.clientId = null; touched.push(c); }
    state.client = null;
    commit(...touched);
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
    stages.splice(i, 1);
    commit();
  },
  'export-sessions': () => exportFile('sessions'),
  'export-commissions': () => exportFile('commissions'),
  'export-backup': () => exportFile('backup'),
  'export-queue': () => exportFile('queue'),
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
  if (el.id === 'search') {
    state.filters.search = el.value;
    scheduleRender();
  } else if (el.dataset.field && !el.dataset.date && el.tagName !== 'SELECT') {
    // Saved as the user types, so nothing is lost if the window closes mid-edit; the client
    // record is only looked up or made once the field is left.
    const c = commissionOf(el);
    if (!c) return;
    if (el.dataset.field === 'client') {
      c.client = el.value.trim();
      commitQuiet(c);
    } else if (setField(c, el.dataset.field, el)) {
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
  const d = el.dataset;
  if (d.field) {
    const c = commissionOf(el);
    if (!c) return;
    if (d.field === 'stage') { setStage(c, el.value); return; }
    if (setField(c, d.field, el)) commit(c);
    else scheduleRender();
  } else if (d.filter) {
    state.filters[d.filter] = el.value;
    state.listLimit = 0;
    scheduleRender();
  } else if (d.setting) {
    changeSetting(d.setting, el);
  } else if (d.theme) {
    sendTheme({ ...completeTheme(customColours()), preset: '' });
    scheduleRender();
  } else if (d.docSetting) {
    const s = state.doc.settings;
    if (d.docSetting === 'currency') {
      if (!/^[A-Za-z]{3}$/.test(el.value.trim())) { scheduleRender(); return; }
      s.currency = el.value.trim().toUpperCase();
    } else {
      const n = num(el.value, NaN);
      if (!(n > 0)) { scheduleRender(); return; }
      s[d.docSetting] = d.docSetting === 'slots' ? Math.floor(n) : n;
    }
    commit();
  } else if (d.workday !== undefined) {
    const days = new Set((state.doc.settings.workdays || []).map(Number));
    if (el.checked) days.add(Number(d.workday)); else days.delete(Number(d.workday));
    state.doc.settings.workdays = [...days].sort();
    commit();
  } else if (d.share) {
    state.app.share = { ...(state.app.share || {}), [d.share]: el.checked };
    saveApp();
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
  } else if (d.actionChange === 'profile') {
    switchProfile(el.value);
  }
}

function changeSetting(name, el) {
  const app = state.app;
  if (name === 'lang') {
    app.lang = el.value === 'en' ? 'en' : 'es';
    setLang(app.lang);
    saveApp();
    renderChrome();
    publishPresence();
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
  if (event.defaultPrevented || event.ctrlKey || event.metaKey || event.altKey) return;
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
  } else if (/^[1-6]$/.test(key) && !$('#detail').open) {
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
    if (c) setStage(c, column.dataset.drop);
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
  $('#detail').addEventListener('close', () => { state.selected = null; state.editSession = null; scheduleRender(); });
  onHostMessage(hostMessage);
  window.__tarvelle = { state, missingTexts };
  render();
  if (reloading) return;
  presenceStarted();
  setInterval(tick, 1000);
  warmCache();
}

start();
