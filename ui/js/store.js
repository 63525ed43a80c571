// Application state, the saving of both documents and the work timer.
// Every change goes to the host at once as the complete document text.
import { flushSaves, hasHost, onSaveProblem, post, save } from './bridge.js';
import {
  findCommission, isValidId, keepAside, lastStage, newApp, newDocument, normalizeApp, normalizeDocument,
  profileIdFor, stageOf, workedMs,
} from './model.js';
import { dateTime, setDateOrder, setLang, t } from './i18n.js';
import { forget, forgetAll } from './figures.js';
import { publishPresence } from './presence.js';

export const state = {
  app: null,
  doc: null,
  host: {},
  profileId: '',
  view: 'board',
  selected: null,
  update: null, // { version, status: 'offered' | 'installing' | 'failed' }
  notice: null, // { kind, text } shown in the top bar
  saveProblem: null, // { full, error } while a save is not on disk
  reloading: false, // the host is about to load the page again
  filters: { search: '', client: '', tag: '', show: 'open' },
  fieldErrors: {}, // "commission id|field" or "settings|name" -> { text, message } of a refused entry
  // What the host says of the program (app/host.js keeps these):
  autostart: { wanted: null, error: '' }, // a change asked for until the host answers, and its failure
  updateCheck: null, // { lastOk, lastFailed, error } of the background update checks, when the host tells
  tray: true, // whether a notification area shows the icon (without one the page offers Quit)
  missed: [], // notices no notification server could show: { title, text, at }
  problems: [], // dismissible failures the host told of: { id, text }
};

const listeners = new Set();
export function subscribe(fn) { listeners.add(fn); }
export function changed() { for (const fn of listeners) fn(); }

// ---- serialising ------------------------------------------------------------------------

// The text of each commission is kept until that commission changes, so that saving a large
// profile costs one string join instead of serialising every session again.
let commissionText = new WeakMap();

export function touch(c) {
  if (c && typeof c === 'object') commissionText.delete(c);
  forget(c);
}

/** A commission's JSON text, kept until the commission is touched. */
export const commissionJson = (c) => textOf(c);

function textOf(c) {
  if (c === undefined || typeof c === 'function' || typeof c === 'symbol') return 'null';
  if (c === null || typeof c !== 'object') return JSON.stringify(c);
  let text = commissionText.get(c);
  if (text === undefined) {
    text = JSON.stringify(c);
    commissionText.set(c, text);
  }
  return text;
}

// Commissions are also joined in fixed chunks, and the document text is put together with
// string concatenation, which the engine keeps as a rope until the text is read: a save of a
// profile with 100,000 sessions then costs well under a millisecond here.
const CHUNK = 50;
let chunks = [];

function commissionsText(list) {
  let out = '[';
  const count = Math.ceil(list.length / CHUNK);
  for (let n = 0; n < count; n++) {
    const from = n * CHUNK;
    const to = Math.min(list.length, from + CHUNK);
    let chunk = chunks[n];
    let valid = chunk !== undefined && chunk.items.length === to - from;
    for (let i = from; valid && i < to; i++) {
      if (chunk.items[i - from] !== list[i] || chunk.texts[i - from] !== textOf(list[i])) valid = false;
    }
    if (!valid) {
      const items = list.slice(from, to);
      const texts = items.map(textOf);
      chunk = chunks[n] = { items, texts, text: texts.join(',') };
    }
    out += (n ? ',' : '') + chunk.text;
  }
  chunks.length = count;
  return out + ']';
}

/** The document as compact JSON, exactly what JSON.stringify gives, members in their order. */
export function documentText(doc) {
  let out = '{';
  let first = true;
  for (const [key, value] of Object.entries(doc)) {
    if (value === undefined || typeof value === 'function' || typeof value === 'symbol') continue;
    const v = key === 'commissions' && Array.isArray(value) ? commissionsText(value) : JSON.stringify(value);
    out += (first ? '' : ',') + JSON.stringify(key) + ':' + v;
    first = false;
  }
  return out + '}';
}

/** Fills the text cache in small steps while the page is idle. */
export function warmCache() {
  const list = state.doc.commissions;
  let i = 0;
  const step = () => {
    const end = Math.min(list.length, i + 100);
    for (; i < end; i++) textOf(list[i]);
    if (i < list.length) setTimeout(step, 0);
    else documentText(state.doc);
  };
  setTimeout(step, 0);
}

// ---- saving ------------------------------------------------------------------------------

// The tray's tooltip holds 127 UTF-16 units for the label, " · " and the time, and its menu puts
// "Working: " before them; a label of at most this many units leaves room for both.
export const RUN_LABEL_MAX = 64;
const CLIENT_MAX = 24;
const segmenter = typeof Intl.Segmenter === 'function' ? new Intl.Segmenter(undefined, { granularity: 'grapheme' }) : null;

/** A text cut to at most `max` UTF-16 units, whole characters only, with "…" when cut. */
export function fit(text, max) {
  if (text.length <= max) return text;
  let out = '';
  for (const part of segmenter ? [...segmenter.segment(text)].map((x) => x.segment) : [...text]) {
    if (out.length + part.length > max - 1) break;
    out += part;
  }
  return `${out.trimEnd()}…`;
}

/** What the tray shows for a run: the commission's title, then its client ("Dragon portrait — Ana Torres"). */
export function runLabel(c) {
  const title = String(c.title || '').trim() || t('commission.untitled');
  const client = String(c.client || '').trim();
  if (!client) return fit(title, RUN_LABEL_MAX);
  const who = fit(client, Math.max(CLIENT_MAX, RUN_LABEL_MAX - 3 - title.length));
  return `${fit(title, RUN_LABEL_MAX - 3 - who.length)} — ${who}`;
}

export function runInfo(doc = state.doc) {
  const run = doc.running;
  if (!run || typeof run !== 'object') return null;
  const c = findCommission(doc, run.id);
  if (!c) return null;
  return { name: runLabel(c), start: Number(run.start), base: workedMs(c) };
}

export function saveProfile() {
  const id = state.profileId;
  const doc = state.doc;
  save('profile', id, () => {
    const message = { type: 'save', id, json: documentText(doc) };
    const run = runInfo(doc);
    if (run) message.run = run;
    return message;
  });
}

/** Records a change of the active profile: marks it for synchronisation and saves it. */
export function commit(...changedCommissions) {
  commitQuiet(...changedCommissions);
  changed();
}

export function saveApp() {
  const app = state.app;
  save('app', '', () => ({ type: 'saveApp', json: JSON.stringify(app) }));
}

// A save the host could not store: a warning that stays until one succeeds again.
onSaveProblem(({ failure, recovered }) => {
  // A document the page itself could not write out is said in the page's words.
  state.saveProblem = failure && failure.unwritten ? { ...failure, error: t('save.unwritten', { detail: failure.error }) } : failure;
  if (recovered) state.notice = { kind: 'info', text: t('save.recovered') };
  changed();
});

// ---- start -------------------------------------------------------------------------------

/**
 * The stored language, or on a first start the system's: the one the host found (so that its
 * tray and notices speak the same), else Spanish for any Spanish locale, English otherwise.
 */
export function pickLanguage(app, host) {
  if (app && (app.lang === 'es' || app.lang === 'en')) return app.lang;
  if (host && (host.systemLang === 'es' || host.systemLang === 'en')) return host.systemLang;
  const system = navigator.language || (navigator.languages && navigator.languages[0]) || '';
  return /^es(?:[-_.@]|$)/.test(system) ? 'es' : 'en';
}

const FIRST_START = 'tarvelle.firstStart';
const DAMAGED_NAMED = 'tarvelle.damagedNamed';

/** True the first time in this window that a kept damaged file is named. */
function firstNamed(file) {
  try {
    const named = JSON.parse(sessionStorage.getItem(DAMAGED_NAMED) || '[]');
    if (named.includes(file)) return false;
    named.push(file);
    sessionStorage.setItem(DAMAGED_NAMED, JSON.stringify(named));
  } catch {
    // No session storage: named at every load, which is better than never.
  }
  return true;
}

function sessionFlag(set) {
  try {
    if (set === undefined) {
      const on = sessionStorage.getItem(FIRST_START) === '1';
      sessionStorage.removeItem(FIRST_START);
      return on;
    }
    sessionStorage.setItem(FIRST_START, '1');
  } catch {
    // No session storage: the first start then shows the notice of a missing profile.
  }
  return false;
}

/**
 * Takes the documents handed over at start. A missing app.json means a first start: app.json
 * is created and saved, and the page reloads so that the host takes up the active profile.
 * A missing profile document is created and saved, but only once the host has named that
 * profile active: a profile file that exists while app.json was lost is never overwritten.
 * Returns true when the page is about to be reloaded.
 */
export function boot({ app, data, host }) {
  state.host = host || {};
  const lang = pickLanguage(app, state.host);
  const storedLang = app ? app.lang : undefined;
  const firstStart = sessionFlag();
  setLang(lang);
  let reload = false;
  if (!app) {
    state.app = newApp(lang, t('profile.defaultName'));
    reload = true;
  } else {
    state.app = normalizeApp(app);
    state.app.lang = lang;
  }
  setDateOrder(state.app.dateOrder);
  if (!isValidId(state.app.current)) {
    state.app.current = state.app.profiles[0]?.id || 'main';
    if (!state.app.profiles.length) state.app.profiles.push({ id: state.app.current, name: t('profile.defaultName') });
    reload = true;
  }
  state.profileId = state.app.current;
  const profile = state.app.profiles.find((p) => p.id === state.profileId);
  const damaged = state.host.damaged && typeof state.host.damaged === 'object' ? state.host.damaged : {};
  const aside = [];
  if (data) {
    state.doc = normalizeDocument(data, aside);
  } else {
    state.doc = newDocument(profile?.name || t('profile.defaultName'));
    if (app && !reload && !firstStart) state.notice = { kind: 'warn', text: t('notice.profileMissing') };
  }
  // Damaged files the host set aside: named once, with where they are.
  // With "previous" the backup, one save older, was opened in the damaged file's place.
  for (const [which, key] of [['app', 'notice.appDamaged'], ['profile', 'notice.profileDamaged']]) {
    const kept = damaged[which];
    if (reload || !kept || typeof kept.file !== 'string') continue;
    const previous = typeof kept.previous === 'number' && Number.isFinite(kept.previous);
    if ((which === 'profile' && data && !previous) || !firstNamed(kept.file)) continue;
    const words = { file: kept.file, folder: String(kept.folder || ''), time: previous && kept.previous > 0 ? dateTime(kept.previous) : '' };
    state.notice = { kind: 'warn', text: t(!previous ? key : words.time ? 'notice.previousOpened' : 'notice.previousOpenedUndated', words) };
  }
  const run = state.doc.running;
  if (run && (typeof run !== 'object' || !findCommission(state.doc, run.id) || !Number.isFinite(Number(run.start)))) {
    keepAside(state.doc, 'running', run, aside);
    state.doc.running = null;
  }
  // Told once: the values kept aside are saved at once, so the next start finds nothing to tell.
  if (aside.length && !reload) {
    const text = t('notice.keptAside', { names: aside.join(', ') });
    state.notice = { kind: 'warn', text: state.notice ? `${state.notice.text} ${text}` : text };
    saveProfile();
  }
  // With a host, the profile the host did not load may still exist on disk: wait for the reload.
  if (!data && !(reload && hasHost)) saveProfile();
  if (!app || reload || storedLang !== lang) saveApp();
  if (state.host.update) state.update = { version: String(state.host.update), status: 'offered' };
  state.reloading = reload && hasHost;
  if (state.reloading) {
    sessionFlag(true);
    post({ type: 'reload' });
  }
  return state.reloading;
}

// ---- timer -------------------------------------------------------------------------------

export function runningCommission() {
  const run = state.doc.running;
  return run && typeof run === 'object' ? findCommission(state.doc, run.id) : null;
}

// The running work is counted on the page's monotonic clock (performance.now), from the run's
// start: setting the wall clock while it runs changes nothing. A run found already running
// (a reload) can only be anchored by the wall clock.
let anchor = null; // { id, start, at }: the run and the performance.now() of its start

function runAnchor() {
  const run = state.doc.running;
  if (!run || typeof run !== 'object') {
    anchor = null;
    return null;
  }
  const start = Number(run.start);
  if (!anchor || anchor.id !== run.id || anchor.start !== start) anchor = { id: run.id, start, at: performance.now() - (Date.now() - start) };
  return anchor;
}

/** How long the running work has run so far, by the monotonic clock. */
function runLength() {
  const a = runAnchor();
  return a ? Math.max(0, performance.now() - a.at) : 0;
}

/** The running session alone: the time since the timer was started. */
export function sessionNow() {
  return runInfo() ? runLength() : 0;
}

export function elapsedNow() {
  const run = runInfo();
  return run ? run.base + runLength() : 0;
}

/**
 * Ends the running work at `end` (never before its start, never in the future). Stopped now,
 * the session has the length the monotonic clock measured: a wall clock set meanwhile moves
 * its start, not its length.
 */
function endRun(end) {
  const run = state.doc.running;
  const c = runningCommission();
  const length = runLength();
  state.doc.running = null;
  if (!c) return null;
  const now = Date.now();
  let start = Number(run.start);
  let stop;
  if (Math.abs(end - now) < 1000 && Math.abs(now - length - start) >= 1000) {
    stop = Math.floor(now);
    start = Math.floor(now - length);
  } else {
    stop = Math.max(start, Math.min(Math.floor(end), now));
  }
  if (stop - start >= 1000) {
    if (!Array.isArray(c.sessions)) c.sessions = [];
    c.sessions.push({ start, end: stop, stage: stageOf(state.doc, c) });
  }
  touch(c);
  return c;
}

export function startTimer(c) {
  const previous = runningCommission();
  if (previous === c) return;
  if (previous) endRun(Date.now());
  state.doc.running = { id: c.id, start: Date.now() };
  commit(c);
  publishPresence();
}

/** Stops the run at `end`; saves without "run" even when the page knew of no run, so the host's mirror is cleared. */
export function stopTimer(end = Date.now()) {
  const c = endRun(end);
  commit(...(c ? [c] : []));
  publishPresence();
}

export function toggleTimer(c) {
  if (runningCommission() === c) stopTimer();
  else startTimer(c);
}

/**
 * Moves a commission to a stage. The last stage means delivered: the work is done and its
 * timer stops. Moving a timed commission to another stage splits its run, so that each stage
 * gets its own time.
 */
export function setStage(c, stage) {
  const last = lastStage(state.doc);
  if (c.stage === stage && (c.done === true) === (stage === last)) return;
  const running = runningCommission() === c;
  if (running) endRun(Date.now());
  c.stage = stage;
  if (stage === last) {
    c.done = true;
    c.doneAt = Date.now();
  } else if (c.done === true) {
    c.done = false;
  }
  if (running && stage !== last) state.doc.running = { id: c.id, start: Date.now() };
  commit(c);
  if (running) publishPresence();
}

/** What undoing a change of a commission needs: a copy of it and of the run, taken before the change. */
export function snapshot(c) {
  const run = state.doc.running;
  return { c, copy: structuredClone(c), running: run && typeof run === 'object' ? { ...run } : null };
}

/**
 * Puts a commission back exactly as its snapshot saw it (the same object, so every reference
 * to it stays good). A run it had comes back too, unless another commission runs by now.
 */
export function restoreSnapshot({ c, copy, running }) {
  for (const key of Object.keys(c)) delete c[key];
  Object.assign(c, structuredClone(copy));
  touch(c);
  if (running && findCommission(state.doc, running.id) === c && !runningCommission()) {
    state.doc.running = running;
    return true;
  }
  return false;
}

/** Saves a change made while the user is still typing, without redrawing the page. */
export function commitQuiet(...changedCommissions) {
  for (const c of changedCommissions) touch(c);
  state.doc.updatedAt = Date.now();
  if (!state.doc.sync || typeof state.doc.sync !== 'object' || Array.isArray(state.doc.sync)) state.doc.sync = {};
  state.doc.sync.dirty = true;
  saveProfile();
}

// ---- host messages -----------------------------------------------------------------------

export function hostMessage(message) {
  switch (message.type) {
    case 'stopAt': {
      const at = Number(message.t);
      stopTimer(Number.isFinite(at) ? at : Date.now());
      flushSaves();
      state.notice = { kind: 'warn', text: t('notice.stalled') };
      changed();
      break;
    }
    case 'pause':
      stopTimer(Date.now());
      flushSaves();
      break;
    case 'clock': {
      // The host saw the wall clock set while the run went on: the stored start moves with it.
      const shift = Number(message.shift);
      const run = state.doc.running;
      if (run && typeof run === 'object' && Number.isFinite(shift) && shift !== 0) {
        runAnchor();
        run.start = Number(run.start) + shift;
        if (anchor) anchor.start = run.start;
        commitQuiet(runningCommission());
        changed();
      }
      break;
    }
    default:
      break;
  }
}

// ---- profiles ----------------------------------------------------------------------------

function leaveProfile() {
  if (runningCommission()) stopTimer(Date.now());
}

export function switchProfile(id) {
  if (id === state.profileId || !state.app.profiles.some((p) => p.id === id)) return;
  leaveProfile();
  state.app.current = id;
  saveApp();
  post({ type: 'reload' });
}

export function createProfile(name) {
  const clean = String(name).trim();
  if (!clean) return null;
  const id = profileIdFor(clean, state.app.profiles.map((p) => p.id));
  const json = JSON.stringify(newDocument(clean));
  save('profile', id, () => ({ type: 'save', id, json }));
  state.app.profiles.push({ id, name: clean });
  saveApp();
  return id;
}

export function renameProfile(id, name) {
  const clean = String(name).trim();
  const profile = state.app.profiles.find((p) => p.id === id);
  if (!clean || !profile) return;
  profile.name = clean;
  saveApp();
  if (id === state.profileId) {
    state.doc.name = clean;
    commit();
  } else {
    changed();
  }
}

export function deleteProfile(id) {
  const others = state.app.profiles.filter((p) => p.id !== id);
  if (!others.length) return false;
  const active = id === state.profileId;
  if (active) leaveProfile();
  post({ type: 'deleteProfile', id });
  state.app.profiles = others;
  if (active) state.app.current = others[0].id;
  saveApp();
  if (active) post({ type: 'reload' });
  else changed();
  return true;
}

export function replaceDocument(doc) {
  leaveProfile();
  doc.running = null;
  state.doc = doc;
  commissionText = new WeakMap();
  forgetAll();
  chunks = [];
  state.selected = null;
  commit();
}
