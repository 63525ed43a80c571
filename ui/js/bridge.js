// The one channel to the host program. Without a host (the page opened in a plain browser)
// the documents are kept in this browser's local storage instead.

const webview = window.chrome && window.chrome.webview;
export const hasHost = !!(webview && typeof webview.postMessage === 'function');

const LOCAL_APP = 'tarvelle.app';
const localProfile = (id) => `tarvelle.profile.${id}`;

function readLocal(key) {
  try {
    const text = localStorage.getItem(key);
    const value = text === null ? null : JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

function writeLocal(key, text) {
  try {
    localStorage.setItem(key, text);
  } catch {
    // Storage full or disabled: the change stays in memory for this visit.
  }
}

/** The globals the host injected before this script, or the browser's own copies. */
export function startupGlobals() {
  if (hasHost || window.__APP__ !== undefined) {
    return {
      app: objectOrNull(window.__APP__),
      data: objectOrNull(window.__DATA__),
      host: objectOrNull(window.__HOST__) || {},
    };
  }
  const app = readLocal(LOCAL_APP);
  const data = app && typeof app.current === 'string' ? readLocal(localProfile(app.current)) : null;
  return { app, data, host: { autostart: false, api: '', discordId: '', version: '', update: null } };
}

function objectOrNull(v) {
  return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
}

/**
 * Sends one command to the host; without a host the document commands act on local storage.
 * Saves still waiting go first, so the host sees every command in the order it was given.
 */
export function post(message) {
  if (hasHost) {
    flushSaves();
    webview.postMessage(message);
    return;
  }
  switch (message.type) {
    case 'save': writeLocal(localProfile(message.id), message.json); break;
    case 'saveApp': writeLocal(LOCAL_APP, message.json); break;
    case 'deleteProfile':
      try { localStorage.removeItem(localProfile(message.id)); } catch { /* nothing stored */ }
      break;
    case 'reload': location.reload(); break;
    default: break;
  }
}

// ---- saves ---------------------------------------------------------------------------------
// Each save is answered by the host ("saved" or "saveFailed"). At most one save of a document
// is in flight and the newest text wins, at most one every SAVE_GAP_MS while the user types,
// so that a slow disk or a large document never leaves a queue of old texts behind.

const SAVE_GAP_MS = 400;
const SAVE_RETRY_MS = 30000;
const ANSWER_WAIT_MS = 10000; // a save the host never answers counts as done after this

const saves = new Map(); // 'app' | 'profile:<id>' -> entry
let problemListener = () => {};

function keyOf(doc, id) { return doc === 'app' ? 'app' : `profile:${id}`; }

function entryOf(key) {
  let entry = saves.get(key);
  if (!entry) {
    entry = { build: null, held: null, sent: null, sentAt: -Infinity, inFlight: false, timer: 0, answerTimer: 0, retryTimer: 0, failure: null };
    saves.set(key, entry);
  }
  return entry;
}

/**
 * Saves a document: doc is 'profile' (with its id) or 'app'; build() makes the message when it
 * is sent, so only the newest state is ever put into text.
 */
export function save(doc, id, build) {
  if (!hasHost) {
    post(build());
    return;
  }
  const entry = entryOf(keyOf(doc, id));
  entry.build = build;
  entry.held = null;
  schedule(entry);
}

function schedule(entry) {
  if (!entry.build || entry.inFlight || entry.timer) return;
  // A timer may fire a moment early: schedule() then waits again for the rest of the gap.
  const wait = entry.sentAt + SAVE_GAP_MS - performance.now();
  if (wait <= 0) send(entry);
  else entry.timer = setTimeout(() => { entry.timer = 0; schedule(entry); }, Math.ceil(wait));
}

function send(entry) {
  clearTimeout(entry.timer);
  entry.timer = 0;
  entry.sent = entry.build;
  entry.build = null;
  entry.inFlight = true;
  clearTimeout(entry.answerTimer);
  entry.answerTimer = setTimeout(() => { entry.inFlight = false; schedule(entry); }, ANSWER_WAIT_MS);
  let message = null;
  let problem = null;
  try { message = entry.sent(); } catch (e) { problem = e; }
  // The gap counts from the hand-over, so the host's writes stay apart however long the text took to build.
  entry.sentAt = performance.now();
  if (!problem) {
    try { webview.postMessage(message); } catch (e) { problem = e; }
  }
  if (problem) {
    // The document could not be put into text or handed over (nested too deep, out of memory):
    // the same warning as a write the host could not make, and the document stays here.
    const answer = { type: 'saveFailed', unwritten: true, error: String((problem && problem.message) || problem) };
    setTimeout(() => settle(entry, answer), 0);
  }
}

/** Sends every save still waiting, at once (before the window goes away, a pause, a stop). */
export function flushSaves() {
  for (const entry of saves.values()) {
    if (!entry.build && entry.held) entry.build = entry.held;
    if (entry.build) send(entry);
  }
}

/** Called with { failure: { full, error, unwritten? } | null, recovered } whenever that changes. */
export function onSaveProblem(fn) { problemListener = fn; }

function answered(message) {
  const entry = saves.get(keyOf(message.doc, message.id));
  if (entry) settle(entry, message);
}

function settle(entry, message) {
  clearTimeout(entry.answerTimer);
  entry.inFlight = false;
  const wasFailing = [...saves.values()].some((e) => e.failure);
  if (message.type === 'saved') {
    entry.failure = null;
    entry.held = null;
    clearTimeout(entry.retryTimer);
    entry.retryTimer = 0;
  } else {
    entry.failure = { full: message.full === true, error: String(message.error || '') };
    if (message.unwritten) entry.failure.unwritten = true;
    // The text stays here; it goes again with the next change, or in SAVE_RETRY_MS.
    if (!entry.build) entry.held = entry.sent;
    clearTimeout(entry.retryTimer);
    entry.retryTimer = setTimeout(() => {
      entry.retryTimer = 0;
      if (!entry.build && entry.held) entry.build = entry.held;
      entry.held = null;
      schedule(entry);
    }, SAVE_RETRY_MS);
  }
  entry.sent = null;
  schedule(entry);
  const failing = [...saves.values()].find((e) => e.failure);
  if (failing || wasFailing) problemListener({ failure: failing ? failing.failure : null, recovered: wasFailing && !failing });
}

function messageData(event) {
  let data = event.data;
  if (typeof data === 'string') {
    try { data = JSON.parse(data); } catch { return null; }
  }
  return data && typeof data === 'object' ? data : null;
}

const OWN_TYPES = new Set(['saved', 'saveFailed', 'flush']);

if (hasHost) {
  // The saves' own answers, and the host asking for what is held back before it hides or quits.
  if (typeof webview.addEventListener === 'function') {
    webview.addEventListener('message', (event) => {
      const data = messageData(event);
      if (!data) return;
      if (data.type === 'flush') flushSaves();
      else if (data.type === 'saved' || data.type === 'saveFailed') answered(data);
    });
  }
  // The window may be about to go away: what is waiting goes now.
  addEventListener('blur', flushSaves);
  addEventListener('pagehide', flushSaves);
  addEventListener('beforeunload', flushSaves);
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') flushSaves(); });
}

export function onHostMessage(handler) {
  if (!hasHost || typeof webview.addEventListener !== 'function') return;
  webview.addEventListener('message', (event) => {
    const data = messageData(event);
    if (data && !OWN_TYPES.has(data.type)) handler(data);
  });
}
