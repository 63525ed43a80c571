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

/** Sends one command to the host; without a host the document commands act on local storage. */
export function post(message) {
  if (hasHost) {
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

export function onHostMessage(handler) {
  if (!hasHost || typeof webview.addEventListener !== 'function') return;
  webview.addEventListener('message', (event) => {
    let data = event.data;
    if (typeof data === 'string') {
      try { data = JSON.parse(data); } catch { return; }
    }
    if (data && typeof data === 'object') handler(data);
  });
}
