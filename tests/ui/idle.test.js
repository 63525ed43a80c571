// A page left alone does no work: no timer, interval or animation frame fires while nothing
// changes, and a running timer touches only the text that shows it. Time runs on the test's
// fake clock, so ten seconds (or minutes) pass at once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from './harness.js';
import { sampleProfile } from './fixtures.js';

const suite = pageSuite();
// A weekday morning, far from midnight.
const MORNING = new Date(2026, 2, 10, 10, 0, 0).getTime();

// Tests look from 3.5 s past the moment they name (half a second off the timer's turns); the
// page opens a minute before that, so that its start-up is over by then however slowly a busy
// machine runs it.
const LOOK = 3500;
const START_UP = 60000;

/** Counts every callback of the page's timers and animation frames, and every DOM change. */
function instrument(time) {
  return async (page) => {
    await page.clock.install({ time: time + LOOK - START_UP });
    await page.addInitScript(() => {
      window.__fired = [];
      const wrap = (name) => {
        const original = window[name];
        window[name] = function (fn, ...rest) {
          if (typeof fn !== 'function') return original.call(this, fn, ...rest);
          return original.call(this, function (...args) { window.__fired.push(name); return fn.apply(this, args); }, ...rest);
        };
      };
      for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) wrap(name);
      window.__mutations = [];
      let watching = false;
      window.__watch = () => {
        window.__fired.length = 0;
        window.__mutations.length = 0;
        if (watching) return;
        watching = true;
        new MutationObserver((records) => {
          for (const r of records) {
            const el = r.target.nodeType === Node.ELEMENT_NODE ? r.target : r.target.parentElement;
            window.__mutations.push({ type: r.type, id: el && el.closest('[id]') ? el.closest('[id]').id : '', text: r.target.nodeValue });
          }
        }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
      };
    });
  };
}

async function openAt(time, data) {
  const { page, context, errors } = await suite.open({ data, beforeLoad: instrument(time) });
  // Start-up's own work (warming caches) is not idling; from here on time moves only when told.
  await page.clock.pauseAt(time + LOOK);
  await page.evaluate(() => window.__watch());
  return { page, context, errors };
}

const START = MORNING - 5 * 60000;
const running = () => ({ ...sampleProfile(MORNING), running: { id: 'c2', start: START } });
const BASE = 3 * 3600000; // the sample's earlier session of c2
const pad = (n) => String(n).padStart(2, '0');
const stopwatch = (ms) => { const s = Math.floor(ms / 1000); return `${Math.floor(s / 3600)}:${pad(Math.floor(s / 60) % 60)}:${pad(s % 60)}`; };
// The chip shows the running session, with the commission's total beside it.
const elapsedText = (page) => page.evaluate(() => document.getElementById('elapsed').textContent);
const totalText = (page) => page.evaluate(() => document.getElementById('chip-total').textContent);
const runningAnimations = (page) => page.evaluate(() => document.getAnimations().filter((a) => a.playState === 'running').length);

test('with no timer running nothing fires and nothing is animated for 10 s', async () => {
  const { page, context, errors } = await openAt(MORNING, sampleProfile(MORNING));
  await page.clock.runFor(10000);
  assert.deepEqual(await page.evaluate(() => window.__fired), []);
  assert.deepEqual(await page.evaluate(() => window.__mutations), []);
  assert.equal(await runningAnimations(page), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a running timer changes only its own text, once a second', async () => {
  const { page, context, errors } = await openAt(MORNING, running());
  const first = await elapsedText(page);
  assert.equal(first, stopwatch(MORNING + LOOK - START));
  assert.equal(await totalText(page), stopwatch(BASE + MORNING + LOOK - START));
  await page.clock.runFor(10000);
  const mutations = await page.evaluate(() => window.__mutations);
  const ticks = mutations.filter((m) => m.id === 'elapsed').length;
  assert.ok(ticks >= 9 && ticks <= 11, `${ticks} updates in 10 s`);
  for (const m of mutations) assert.ok(m.type === 'characterData' && ['elapsed', 'chip-total'].includes(m.id), JSON.stringify(m));
  const fired = await page.evaluate(() => window.__fired);
  assert.ok(fired.every((name) => name === 'setTimeout') && fired.length <= 11, fired.join(','));
  const seconds = (text) => text.split(':').reduce((a, b) => a * 60 + Number(b), 0);
  assert.equal(seconds(await elapsedText(page)) - seconds(first), 10);
  assert.equal(await runningAnimations(page), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

const inattentive = [
  ['the window loses the focus', () => window.dispatchEvent(new Event('blur')), () => window.dispatchEvent(new Event('focus'))],
  ['the window is hidden', () => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
  }, () => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
    document.dispatchEvent(new Event('visibilitychange'));
  }],
];

for (const [what, away, back] of inattentive) {
  test(`when ${what} the timer's text changes at most once a minute and catches up at once`, async () => {
    const { page, context, errors } = await openAt(MORNING, running());
    await page.evaluate(away);
    await page.evaluate(() => window.__watch());
    await page.clock.runFor(3 * 60000);
    const updates = (await page.evaluate(() => window.__mutations)).filter((m) => m.id === 'elapsed').length;
    assert.ok(updates >= 2 && updates <= 3, `${updates} updates in 3 minutes`);
    await page.evaluate(back);
    // Seen again: the text is right at once, without waiting for the next second.
    const now = await page.evaluate(() => Date.now());
    assert.equal(await elapsedText(page), stopwatch(now - START));
    assert.equal(await totalText(page), stopwatch(BASE + now - START));
    assert.deepEqual(errors, []);
    await context.close();
  });
}

test('the new day is drawn at midnight without any polling before it', async () => {
  const evening = new Date(2026, 2, 10, 23, 59, 50).getTime();
  const { page, context, errors } = await openAt(evening, sampleProfile(evening));
  await page.click('[data-view="calendar"]');
  await page.clock.runFor(100);
  const today = () => page.evaluate(() => document.querySelector('.is-today')?.getAttribute('aria-label'));
  const before = await today();
  await page.evaluate(() => window.__watch());
  await page.clock.runFor(5000);
  assert.deepEqual(await page.evaluate(() => window.__fired), [], 'nothing before midnight');
  await page.clock.runFor(10000);
  assert.notEqual(await today(), before);
  assert.deepEqual(errors, []);
  await context.close();
});
