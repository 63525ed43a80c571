// Time away: the host tells when the user was away during a timed run (idle, a locked screen,
// sleep), and the page asks whether that time was work. Keep changes nothing; Discard leaves
// the absence out (the run ends where it began and goes on from the return); Discard and stop
// ends the run where the absence began. Each answered span is reported back with awayDone.
import { hasHost, onHostMessage, post } from './bridge.js';
import { duration, html, localDate } from './util.js';
import { commissions, findCommission, sessionsOf, stageOf } from './model.js';
import { addTexts, dateTime, t, timeOfDay } from './i18n.js';
import { changed, commit, saveApp, state } from './store.js';
import { publishPresence } from './presence.js';

const MIN_SESSION = 1000; // as when the timer stops: a shorter piece is no session
export const IDLE_CHOICES = [0, 5, 10, 15, 20, 30, 60];
const DEFAULTS = { idleMinutes: 10, lock: true, sleepEndsRun: true };

addTexts({
  en: {
    'away.title': 'Time away',
    'away.text': 'You were away from {from} to {to} ({length}) while timing {name}.',
    'away.hintRun': 'Keep counts it as work. Discard leaves it out and the timer goes on; Discard and stop ends the timer where you left.',
    'away.hintSession': 'The timer has stopped since. Discard takes this time out of the session it recorded.',
    'away.keep': 'Keep', 'away.discard': 'Discard', 'away.stop': 'Discard and stop',
    'away.settings': 'Time away',
    'away.idle': 'Ask after being idle for', 'away.never': 'Never', 'away.minutes': '{n} min',
    'away.lock': 'A locked screen counts as time away',
    'away.sleep': 'A sleep of over five minutes stops the timer (otherwise you are asked)',
    'away.hint': 'While a timer runs, Tarvelle notices when you step away and asks, once you are back, whether that time was work.',
    'away.none': 'This desktop tells Tarvelle neither idle time, nor a locked screen, nor sleep, so time away is not noticed here. A sleep of over five minutes is still found by the timer itself.',
    'away.noIdle': 'This desktop does not tell how long you have been idle.',
    'away.noLock': 'This desktop does not tell when the screen is locked.',
    'away.noHost': 'Time away is noticed only in the Tarvelle program.',
  },
  es: {
    'away.title': 'Tiempo fuera',
    'away.text': 'Estuviste fuera de {from} a {to} ({length}) mientras cronometrabas {name}.',
    'away.hintRun': 'Conservar lo cuenta como trabajo. Descartar lo deja fuera y el cronómetro sigue; Descartar y parar detiene el cronómetro cuando te fuiste.',
    'away.hintSession': 'El cronómetro ya se paró. Descartar quita este tiempo de la sesión que registró.',
    'away.keep': 'Conservar', 'away.discard': 'Descartar', 'away.stop': 'Descartar y parar',
    'away.settings': 'Tiempo fuera',
    'away.idle': 'Preguntar tras estar inactivo', 'away.never': 'Nunca', 'away.minutes': '{n} min',
    'away.lock': 'La pantalla bloqueada cuenta como tiempo fuera',
    'away.sleep': 'Un reposo de más de cinco minutos para el cronómetro (si no, se te pregunta)',
    'away.hint': 'Mientras el cronómetro corre, Tarvelle nota cuándo te ausentas y, a tu vuelta, pregunta si ese tiempo fue trabajo.',
    'away.none': 'Este escritorio no le dice a Tarvelle ni el tiempo inactivo, ni el bloqueo de pantalla, ni el reposo, así que aquí no se nota el tiempo fuera. Un reposo de más de cinco minutos lo sigue detectando el propio cronómetro.',
    'away.noIdle': 'Este escritorio no dice cuánto tiempo llevas inactivo.',
    'away.noLock': 'Este escritorio no dice cuándo se bloquea la pantalla.',
    'away.noHost': 'El tiempo fuera solo se nota en el programa Tarvelle.',
  },
});

/** app.json's "away" settings with their defaults. */
export function awaySettings(app) {
  const a = app && app.away && typeof app.away === 'object' ? app.away : {};
  const minutes = Number(a.idleMinutes);
  return {
    idleMinutes: typeof a.idleMinutes === 'number' && Number.isFinite(minutes) ? Math.max(0, Math.floor(minutes)) : DEFAULTS.idleMinutes,
    lock: a.lock !== false,
    sleepEndsRun: a.sleepEndsRun !== false,
  };
}

/**
 * What an answer about the span acts on, clipped to it: the running run when the span reaches
 * into it, else the first recorded session it overlaps (the run ended before the answer);
 * null when the absence touched no counted time.
 */
export function awayTarget(doc, span, now = Date.now()) {
  const from = Number(span.from);
  const to = Math.min(Number(span.to), now);
  if (!(to > from)) return null;
  const run = doc.running;
  const running = run && typeof run === 'object' ? findCommission(doc, run.id) : null;
  if (running && to > Number(run.start)) return { kind: 'run', c: running, from: Math.max(from, Number(run.start)), to };
  for (const c of commissions(doc)) {
    for (const s of sessionsOf(c)) {
      const a = Math.max(from, Number(s.start));
      const b = Math.min(to, Number(s.end));
      if (b > a) return { kind: 'session', c, session: s, from: a, to: b };
    }
  }
  return null;
}

/** Applies an answer ("keep", "discard" or "stop") to the document; the commission changed, or null. */
export function applyAway(doc, target, choice) {
  if (!target || choice === 'keep') return null;
  const { c } = target;
  if (target.kind === 'run') {
    const start = Number(doc.running.start);
    if (target.from - start >= MIN_SESSION) {
      if (!Array.isArray(c.sessions)) c.sessions = [];
      c.sessions.push({ start, end: target.from, stage: stageOf(doc, c) });
    }
    doc.running = choice === 'stop' ? null : { ...doc.running, start: target.to };
    return c;
  }
  const s = target.session;
  const pieces = [];
  if (target.from - Number(s.start) >= MIN_SESSION) pieces.push({ ...s, end: target.from });
  if (Number(s.end) - target.to >= MIN_SESSION) pieces.push({ ...s, start: target.to });
  c.sessions.splice(c.sessions.indexOf(s), 1, ...pieces);
  return c;
}

// ---- the question ------------------------------------------------------------------------

const queue = []; // spans waiting for an answer, oldest first
const seen = new Set(); // every span this page was told of: each is asked once
let dialog = null;

function moment(ms, other) {
  return localDate(ms) === localDate(other) ? timeOfDay(ms) : dateTime(ms);
}

function ask(target) {
  const name = target.c.title || target.c.client || t('commission.untitled');
  const text = t('away.text', { from: moment(target.from, target.to), to: moment(target.to, target.from), length: duration(target.to - target.from), name });
  const run = target.kind === 'run';
  dialog.innerHTML = html`<form method="dialog" class="confirm-box"><h2 id="away-title">${t('away.title')}</h2>
    <p id="away-text">${text}</p><p class="muted small">${t(run ? 'away.hintRun' : 'away.hintSession')}</p>
    <div class="button-row end"><button value="keep" class="btn ghost" autofocus>${t('away.keep')}</button>
    <button value="discard" class="btn">${t('away.discard')}</button>
    ${run ? html`<button value="stop" class="btn danger">${t('away.stop')}</button>` : ''}</div></form>`.text;
  dialog.returnValue = '';
  dialog.showModal();
}

function reported(span) {
  post({ type: 'awayDone', from: span.from, to: span.to });
}

/** Whether the settings still count this kind of absence (they may have changed since). */
function counted(span) {
  const s = awaySettings(state.app);
  if (span.reason === 'idle') return s.idleMinutes > 0;
  if (span.reason === 'lock') return s.lock;
  if (span.reason === 'sleep') return !s.sleepEndsRun;
  return true;
}

function next() {
  if (!dialog || dialog.open) return;
  while (queue.length) {
    const target = counted(queue[0]) ? awayTarget(state.doc, queue[0]) : null;
    if (target) {
      ask(target);
      return;
    }
    reported(queue.shift()); // nothing to ask: the time stays as it is
  }
}

function answered() {
  const choice = dialog.returnValue;
  const span = queue.shift();
  if (!span) return;
  // Read again: the document may have changed while the question was shown.
  const target = awayTarget(state.doc, span);
  const c = applyAway(state.doc, target, choice === 'discard' || choice === 'stop' ? choice : 'keep');
  if (c) {
    commit(c);
    if (target.kind === 'run') publishPresence();
  }
  reported(span);
  next();
}

function received(message) {
  if (!message || message.type !== 'away') return;
  const from = Number(message.from);
  const to = Number(message.to);
  if (!Number.isFinite(from) || !Number.isFinite(to)) return;
  const key = `${from}:${to}`;
  if (seen.has(key)) return;
  seen.add(key);
  queue.push({ from, to, reason: String(message.reason || '') });
  next();
}

/** Listens for the host's spans; the question is a dialog of its own. */
export function startAway() {
  dialog = document.createElement('dialog');
  dialog.id = 'away';
  dialog.className = 'confirm';
  dialog.setAttribute('aria-labelledby', 'away-title');
  dialog.setAttribute('aria-describedby', 'away-text');
  // The question needs an answer: Escape does not put it away unanswered.
  dialog.addEventListener('cancel', (event) => event.preventDefault());
  dialog.addEventListener('close', answered);
  document.body.append(dialog);
  document.addEventListener('change', settingChanged);
  onHostMessage(received);
  // The host holds the spans back until the page listens: a slow start loses none.
  if (hasHost && !state.reloading) post({ type: 'awayReady' });
}

// ---- settings ----------------------------------------------------------------------------

function settingChanged(event) {
  const el = event.target.closest && event.target.closest('[data-away-setting]');
  if (!el) return;
  const settings = awaySettings(state.app);
  const name = el.dataset.awaySetting;
  if (name === 'idleMinutes') settings.idleMinutes = Math.max(0, Math.floor(Number(el.value) || 0));
  else if (name === 'lock' || name === 'sleepEndsRun') settings[name] = el.checked;
  else return;
  state.app.away = settings;
  saveApp();
  changed();
}

/** The settings panel; what the desktop cannot tell is said, and its setting is off limits. */
export function awaySettingsPanel() {
  const s = awaySettings(state.app);
  const known = state.host.away && typeof state.host.away === 'object' ? state.host.away : null;
  const can = (what) => !hasHost ? false : known ? known[what] === true : true;
  const notes = [];
  if (!hasHost) notes.push(t('away.noHost'));
  else if (known && !can('idle') && !can('lock') && !can('sleep')) notes.push(t('away.none'));
  else {
    if (!can('idle')) notes.push(t('away.noIdle'));
    if (!can('lock')) notes.push(t('away.noLock'));
  }
  const choices = IDLE_CHOICES.includes(s.idleMinutes) ? IDLE_CHOICES : [...IDLE_CHOICES, s.idleMinutes].sort((a, b) => a - b);
  return html`<section class="panel" aria-labelledby="s-away"><h2 id="s-away">${t('away.settings')}</h2>
    <p class="muted small">${t('away.hint')}</p>
    <label>${t('away.idle')} <select data-away-setting="idleMinutes" ${can('idle') ? '' : 'disabled'}>${choices.map((n) => html`<option value="${n}" ${n === s.idleMinutes ? 'selected' : ''}>${n ? t('away.minutes', { n }) : t('away.never')}</option>`)}</select></label>
    <label class="check"><input type="checkbox" data-away-setting="lock" ${s.lock ? 'checked' : ''} ${can('lock') ? '' : 'disabled'}> ${t('away.lock')}</label>
    <label class="check"><input type="checkbox" data-away-setting="sleepEndsRun" ${s.sleepEndsRun ? 'checked' : ''} ${hasHost ? '' : 'disabled'}> ${t('away.sleep')}</label>
    ${notes.map((n) => html`<p class="muted small away-note">${n}</p>`)}
  </section>`;
}
