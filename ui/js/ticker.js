// What changes with time alone. A running timer's text changes once a second while the window
// can be seen and has the focus, at most once a minute otherwise, and at once when it is looked
// at again; without a running timer nothing runs but one wake-up at midnight for the new day.

let options = null;
let tickTimer = 0;
let dayTimer = 0;
let focused = true;

function attentive() {
  return document.visibilityState !== 'hidden' && focused;
}

function scheduleTick() {
  clearTimeout(tickTimer);
  tickTimer = 0;
  if (!options.running()) return;
  const step = attentive() ? 1000 : 60000;
  // Just past the moment the shown text turns over, so each wake-up changes it.
  const wait = step - (options.elapsed() % step) + 2;
  tickTimer = setTimeout(() => {
    tickTimer = 0;
    options.update();
    scheduleTick();
  }, wait);
}

function scheduleDay() {
  clearTimeout(dayTimer);
  const now = new Date();
  const next = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, 0, 0, 1);
  dayTimer = setTimeout(() => {
    options.dayChanged();
    scheduleDay();
  }, next - now);
}

function attentionChanged() {
  if (attentive()) {
    // Catching up: the text and the day are right the moment the window is seen again.
    options.dayChanged();
    if (options.running()) options.update();
    scheduleDay();  // a sleep may have made the day's wake-up late
  }
  scheduleTick();
}

/**
 * running(): whether a timer runs; elapsed(): its elapsed ms; update(): redraw the texts that
 * show it; dayChanged(): check whether the day changed.
 */
export function startTicker(given) {
  options = given;
  focused = document.hasFocus();
  window.addEventListener('focus', () => { focused = true; attentionChanged(); });
  window.addEventListener('blur', () => { focused = false; attentionChanged(); });
  document.addEventListener('visibilitychange', attentionChanged);
  scheduleDay();
  scheduleTick();
}

/** The timer started, stopped or moved: its next update is scheduled anew. */
export function timerChanged() {
  if (options) scheduleTick();
}
