// The history of the profile's changes, for undo and redo: every change the user makes is
// found by comparing the document with a copy of it as it was last seen, and kept as the
// commissions and members it changed, before and after. The timer's own work (starting,
// stopping, the sessions it records) is no step of its own; undoing a step keeps what the timer
// recorded since, and undoing a removal that stopped a run brings the run back when no other
// timer runs by then (else the session it ended with).
import { findCommission } from './model.js';
import { commissionJson, commit, runningCommission, state, stopTimer, subscribe } from './store.js';
import { publishPresence } from './presence.js';
import { stepLabel } from './steps.js';

export const HISTORY_MAX = 100;

// Members that are no one's change: the timer's record and the save stamps.
const UNTRACKED = new Set(['commissions', 'running', 'updatedAt', 'sync']);

const undoStack = [];
const redoStack = [];
let seen = null; // the document as last seen: { doc, list: [obj], texts: Map(obj -> text), top: Map(key -> text), running }
let applying = false;
let lastStop = null; // a run stopped within the current task: { id, start }, for the step that follows it
const watchers = new Set();

const sessionKey = (s) => `${s && s.start}|${s && s.end}`;
const runOf = (doc) => (doc.running && typeof doc.running === 'object' ? { id: doc.running.id, start: Number(doc.running.start) } : null);

function look(doc) {
  const list = Array.isArray(doc.commissions) ? doc.commissions.slice() : [];
  const texts = new Map();
  for (const c of list) texts.set(c, commissionJson(c));
  const top = new Map();
  for (const [k, v] of Object.entries(doc)) if (!UNTRACKED.has(k)) top.set(k, JSON.stringify(v));
  return { doc, list, texts, top, running: runOf(doc) };
}

/** The sessions `now` has that `then` has not, by start and end. */
function newSessions(now, then) {
  const had = new Set((Array.isArray(then) ? then : []).map(sessionKey));
  return (Array.isArray(now) ? now : []).filter((s) => !had.has(sessionKey(s)));
}

/** Whether two copies of a commission differ only by sessions the timer recorded in `run`. */
function timerOnly(then, now, run) {
  if (!run || String(then.id) !== String(run.id)) return false;
  const added = newSessions(now.sessions, then.sessions);
  if (!added.length || added.length !== (now.sessions || []).length - (then.sessions || []).length) return false;
  if (!added.every((s) => Number(s.start) >= run.start - 60000)) return false;
  return JSON.stringify({ ...then, sessions: null }) === JSON.stringify({ ...now, sessions: null });
}

/** What changed since the document was last seen: { parts, run } or null when nothing did. */
function compare() {
  const doc = state.doc;
  const before = seen;
  const now = look(doc);
  const parts = [];
  const timedNow = [];
  let timer = true;
  const stopped = before.running && (!now.running || now.running.id !== before.running.id || now.running.start !== before.running.start) ? before.running : lastStop;
  const at = new Map(now.list.map((c, i) => [c, i]));
  before.list.forEach((c, i) => {
    const was = before.texts.get(c);
    const is = at.has(c) ? now.texts.get(c) : null;
    if (was === is) return;
    const then = JSON.parse(was);
    const after = is === null ? null : JSON.parse(is);
    if (after && timerOnly(then, after, stopped)) { timedNow.push(...newSessions(after.sessions, then.sessions).map(sessionKey)); return; }
    timer = false;
    // The sessions the timer recorded as it stopped belong to the state before the change.
    const mine = stopped && String(then.id) === String(stopped.id);
    const timed = mine ? newSessions(c.sessions, then.sessions).filter((s) => Number(s.start) >= stopped.start - 60000) : [];
    if (timed.length) then.sessions = [...(then.sessions || []), ...timed];
    parts.push({ kind: 'commission', obj: c, index: i, before: then, after, timed: [...timed.map(sessionKey), ...(mine && stopped.timed ? stopped.timed : [])] });
  });
  now.list.forEach((c, i) => {
    if (before.texts.has(c)) return;
    timer = false;
    parts.push({ kind: 'commission', obj: c, index: i, before: null, after: JSON.parse(now.texts.get(c)), timed: [] });
  });
  for (const key of new Set([...before.top.keys(), ...now.top.keys()])) {
    const was = before.top.has(key) ? before.top.get(key) : undefined;
    const is = now.top.has(key) ? now.top.get(key) : undefined;
    if (was === is) continue;
    timer = false;
    parts.push({ kind: 'member', key, before: was === undefined ? undefined : JSON.parse(was), after: is === undefined ? undefined : JSON.parse(is) });
  }
  // Only timer work: taken in, no step; the run it stopped is kept for a change in the same task.
  if (timer) {
    seen = now;
    if (stopped && !lastStop) {
      lastStop = { ...stopped, timed: timedNow };
      queueMicrotask(() => { lastStop = null; });
    }
    return null;
  }
  const run = stopped && parts.some((p) => p.kind === 'commission' && String((p.before || p.after).id) === String(stopped.id)) ? stopped : null;
  seen = now;
  lastStop = null;
  return { parts, run, runAfter: now.running, doc };
}

/** Called after every change of the page's state: a change of the document becomes a step. */
function observe() {
  if (applying || !seen) return;
  const step = compare();
  if (!step) return;
  step.label = stepLabel(step);
  undoStack.push(step);
  if (undoStack.length > HISTORY_MAX) undoStack.shift();
  redoStack.length = 0;
  tell();
}

function tell() {
  for (const fn of watchers) fn();
}

/** Puts one commission back as `target` says, keeping the sessions the timer recorded since `other`. */
function restoreCommission(part, target, other, step) {
  const run = step.run;
  const list = state.doc.commissions;
  const c = part.obj;
  const here = list.indexOf(c);
  if (!target) {
    if (runningCommission() === c) stopTimer();
    if (here >= 0) list.splice(here, 1);
    return c;
  }
  const copy = structuredClone(target);
  const have = new Set((copy.sessions || []).map(sessionKey));
  const since = newSessions(c.sessions, other ? other.sessions : []).filter((s) => !have.has(sessionKey(s)));
  if (since.length) copy.sessions = [...(copy.sessions || []), ...since];
  if (copy.done === true && runningCommission() === c) stopTimer();
  let resume = false;
  // The run this change stopped or split goes on as it was, without the session it was ended
  // with, when no timer runs now or only the part of it the change began.
  const now = runningCommission();
  const split = now === c && step.runAfter && String(step.runAfter.id) === String(c.id) && Number(state.doc.running.start) === step.runAfter.start;
  if (run && String(run.id) === String(copy.id) && copy.done !== true && (!now || split)) {
    const ended = new Set(part.timed);
    copy.sessions = (copy.sessions || []).filter((s) => !ended.has(sessionKey(s)));
    resume = true;
  }
  for (const key of Object.keys(c)) delete c[key];
  Object.assign(c, copy);
  if (here < 0) list.splice(Math.min(part.index, list.length), 0, c);
  if (resume) state.doc.running = { id: run.id, start: run.start };
  return c;
}

/** Brings the document back to one side of a step; the change it makes is the step the other way. */
function apply(step, toBefore) {
  applying = true;
  const touched = [];
  let resumed = false;
  try {
    for (const part of step.parts) {
      const target = toBefore ? part.before : part.after;
      const other = toBefore ? part.after : part.before;
      if (part.kind === 'member') {
        if (target === undefined) delete state.doc[part.key];
        else state.doc[part.key] = structuredClone(target);
        continue;
      }
      const run = JSON.stringify(state.doc.running);
      touched.push(restoreCommission(part, target, other, step));
      if (JSON.stringify(state.doc.running) !== run) resumed = true;
    }
    if (state.selected && !findCommission(state.doc, state.selected)) state.selected = null;
    commit(...touched);
  } finally {
    applying = false;
  }
  if (resumed) publishPresence();
  // The change just made, kept as the step that takes it back, under the name of the step it reverses.
  const back = compare();
  if (back) back.label = step.label;
  return back;
}

/** Undoes the latest change; false when there is none. */
export function undo() {
  const step = undoStack.pop();
  if (!step) return false;
  const back = apply(step, true);
  if (back) redoStack.push(back);
  tell();
  return true;
}

/** Does again the latest change undone; false when there is none. */
export function redo() {
  const step = redoStack.pop();
  if (!step) return false;
  const back = apply(step, true);
  if (back) undoStack.push(back);
  tell();
  return true;
}

/** The names of what Undo and Redo would do now ('' when nothing). */
export function nextSteps() {
  return { undo: undoStack.length ? undoStack[undoStack.length - 1].label : '', redo: redoStack.length ? redoStack[redoStack.length - 1].label : '' };
}

/** Calls `fn` whenever the history changes. */
export function watchHistory(fn) {
  watchers.add(fn);
}

/** Starts following the document's changes (after the documents are taken in). */
export function startHistory() {
  // The first look costs a text of every commission: taken once the page is drawn.
  setTimeout(() => { if (!seen) seen = look(state.doc); }, 0);
  subscribe(() => {
    // A document put in place of the old one (a backup restored) is compared with the old one.
    if (seen && seen.doc !== state.doc) seen = { ...seen, doc: state.doc };
    observe();
  });
}
