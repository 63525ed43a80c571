// What the host says about the program rather than the documents: updates offered and failed,
// the update checks, the autostart entry, a profile's files it could not delete, the notices
// nobody could show and whether a notification area shows the icon.
import { post } from '../bridge.js';
import { html } from '../util.js';
import { dateTime, t } from '../i18n.js';
import { changed, state } from '../store.js';

const MISSED_KEY = 'tarvelle.missedNotices';
const text = (value) => (typeof value === 'string' ? value : '');
const moment = (value) => {
  const ms = Number(value);
  return value !== null && value !== undefined && Number.isFinite(ms) && ms > 0 ? ms : null;
};

/** The update checks as the host reports them; the error only belongs to a failure newer than the last success. */
function readUpdateCheck(value) {
  if (!value || typeof value !== 'object') return null;
  const lastOk = moment(value.lastOk);
  const lastFailed = moment(value.lastFailed);
  const failedLast = lastFailed !== null && (lastOk === null || lastFailed > lastOk);
  return { lastOk, lastFailed: failedLast ? lastFailed : null, error: failedLast ? text(value.error) : '' };
}

function readNotices(list) {
  if (!Array.isArray(list)) return [];
  return list.filter((n) => n && typeof n === 'object' && (text(n.title) || text(n.text)))
    .map((n) => ({ title: text(n.title), text: text(n.text), at: moment(n.at) }));
}

// The host hands its missed notices over once; until they are dismissed they are kept here
// too, so that a reload (a profile switch) does not lose them.
function keepMissed() {
  try {
    if (state.missed.length) sessionStorage.setItem(MISSED_KEY, JSON.stringify(state.missed));
    else sessionStorage.removeItem(MISSED_KEY);
  } catch { /* no session storage: they stay for this page only */ }
}

function keptMissed() {
  try {
    return readNotices(JSON.parse(sessionStorage.getItem(MISSED_KEY) || '[]'));
  } catch {
    return [];
  }
}

/** Takes what the host's start-up globals say about the program. */
export function takeHost(host) {
  state.updateCheck = readUpdateCheck(host.updateCheck);
  state.tray = host.tray !== false;
  // A notice already kept is not shown twice, should the host hand it over again.
  const seen = new Set();
  state.missed = [...keptMissed(), ...readNotices(host.missedNotices)].filter((n) => {
    const key = JSON.stringify([n.title, n.text, n.at]);
    return !seen.has(key) && seen.add(key);
  });
  keepMissed();
}

// The names of profiles deleted in this page, for a later word that their files stayed.
const deletedNames = new Map();
export function noteDeletedProfile(id, name) {
  deletedNames.set(id, name);
}

let problemCount = 0;
export const hostMessages = {
  update: (message) => {
    if (!message.version) return;
    state.update = { version: String(message.version), status: 'offered' };
    changed();
  },
  updateFailed: () => {
    state.update = { version: state.update?.version || '', status: 'failed' };
    changed();
  },
  updateCheck: (message) => {
    state.updateCheck = readUpdateCheck(message);
    changed();
  },
  // The entry actually in force after a change was asked for; the checkbox shows this.
  autostart: (message) => {
    state.host.autostart = message.on === true;
    autostartAsked = Math.max(0, autostartAsked - 1);
    state.autostart = { wanted: autostartAsked ? state.autostart.wanted : null, error: text(message.error) };
    changed();
  },
  deleteFailed: (message) => {
    const id = text(message.id);
    const name = deletedNames.get(id) || state.app.profiles.find((p) => p.id === id)?.name || id;
    const vars = { name, error: text(message.error) || t('problem.unknown'), path: text(message.path) };
    state.problems.push({ id: `p${++problemCount}`, text: t(vars.path ? 'profile.deleteFailed' : 'profile.deleteFailedNoPath', vars) });
    changed();
  },
  tray: (message) => {
    state.tray = message.available !== false;
    changed();
  },
};

export function onProgramMessage(message) {
  if (Object.hasOwn(hostMessages, message.type)) hostMessages[message.type](message);
}

export function applyUpdate() {
  if (!state.update) return;
  state.update.status = 'installing';
  post({ type: 'applyUpdate' });
  changed();
}

/** Asks the host to turn the log-in entry on or off; the checkbox shows the wish until it answers. */
let autostartAsked = 0; // changes asked for and not answered yet
export function askAutostart(on) {
  autostartAsked += 1;
  state.autostart = { wanted: on, error: '' };
  post({ type: 'autostart', on });
}

/** Whether the autostart checkbox is ticked: the wish while the host has not answered, else what is in force. */
export function autostartShown() {
  return state.autostart.wanted ?? state.host.autostart === true;
}

/** The About box's word on the update checks, or '' when the host tells nothing of them. */
export function updateCheckText() {
  const check = state.updateCheck;
  if (!check) return '';
  if (check.lastFailed !== null) {
    const failed = t(check.error ? 'update.checkFailedWhy' : 'update.checkFailed', { when: dateTime(check.lastFailed), error: check.error });
    return check.lastOk !== null ? `${failed} ${t('update.lastOk', { when: dateTime(check.lastOk) })}` : failed;
  }
  return check.lastOk !== null ? t('update.checkedOk', { when: dateTime(check.lastOk) }) : t('update.neverChecked');
}

/** The banners of what the host told: missed notices (one area) and failures, each dismissible. */
export function programBanners() {
  const out = [];
  if (state.missed.length) {
    out.push(html`<div class="banner info missed" role="status" id="missed-notices"><div><p class="banner-title">${t('missed.title')}</p>
      <ul class="plain">${state.missed.map((n) => html`<li>${n.at !== null ? html`<span class="muted">${dateTime(n.at)}</span> · ` : ''}<strong>${n.title}</strong>${n.title && n.text ? ': ' : ''}${n.text}</li>`)}</ul></div>
      <button type="button" class="btn small ghost" data-action="missed-dismiss">${t('notice.dismiss')}</button></div>`);
  }
  for (const p of state.problems) {
    out.push(html`<div class="banner warn" role="alert" data-problem="${p.id}"><span>${p.text}</span><button type="button" class="btn small ghost" data-action="problem-dismiss" data-problem="${p.id}">${t('notice.dismiss')}</button></div>`);
  }
  return out;
}

export const programActions = {
  'missed-dismiss': () => {
    state.missed = [];
    keepMissed();
    changed();
  },
  'problem-dismiss': (el) => {
    state.problems = state.problems.filter((p) => p.id !== el.dataset.problem);
    changed();
  },
  // Ends the program as the tray menu's Quit does; the saves still waiting go first.
  quit: () => post({ type: 'quit' }),
};
