// Page benchmarks with a large profile (2,000 commissions, 100,000 sessions) beside a profile
// of 20 commissions (both from profile.mjs):
//  1. time until the page is interactive, for both profiles and for a static page carrying the
//     same bytes as the large one (measured in the same run), the part of it after the host's
//     globals were in place (the page's own start), and the elements in the page;
//  2. the redraw after an edit with the large profile: a card moved to the next stage on the
//     board, a price changed in the commission dialog, a timer started and stopped in the list;
//  3. time from a click on a timer button until its "save" is posted.
// Run: node bench/ui/bench.mjs [rounds]   (after scripts/setup-node.sh)
import { launch, openPage, serve } from '../../tests/ui/harness.js';
import { SESSIONS_EACH, bigProfile } from './profile.mjs';

const ROUNDS = Number(process.argv[2] || 7);
const COMMISSIONS = 2000;

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)]; };
const spread = (xs) => ({ p50: Number(pct(xs, 50).toFixed(2)), p90: Number(pct(xs, 90).toFixed(2)), max: Number(Math.max(...xs).toFixed(2)) });

const big = bigProfile(COMMISSIONS);
const small = bigProfile(20);
const dataText = JSON.stringify(big);
const app = { current: 'studio', lang: 'en', tray: true, profiles: [{ id: 'studio', name: 'Studio' }] };
const viewport = { width: 1280, height: 800 };
// The static page carries the same bytes the host injects, as an ordinary inline script.
const staticPage = `<!doctype html><html><head><meta charset="utf-8"><title>static</title><script>window.__DATA__=${dataText};</script></head><body><h1>Static page</h1></body></html>`;
const server = await serve(undefined, { '/static.html': staticPage });
const { browser, close } = await launch();

// Interactive: the first view is drawn and the page answers input (a frame after); also how much
// of that came after the host's globals were in place (the page's own start).
const interactive = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve([performance.now(), window.__globalsAt]), 0))));

const loadStatic = [];
const loadBig = [];
const loadSmall = [];
const ownBig = [];
const ownSmall = [];
let elements = {};
for (let r = 0; r < ROUNDS; r++) {
  {
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    await page.goto(`${server.url}/static.html`, { waitUntil: 'load' });
    loadStatic.push(await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd));
    await context.close();
  }
  for (const [doc, into, own, name] of [[big, loadBig, ownBig, 'big'], [small, loadSmall, ownSmall, 'small']]) {
    const { page, context } = await openPage(browser, server.url, { app, data: doc, viewport });
    const [at, globalsAt] = await interactive(page);
    into.push(at);
    own.push(at - globalsAt);
    elements[name] = await page.evaluate(() => document.getElementsByTagName('*').length);
    await context.close();
  }
}

/**
 * Collects the page's redraw times; `take()` returns those since the last call. Beside the
 * wall-clock time of each redraw (the page's own measure) the engine's trace gives the main
 * thread's CPU time of the animation frame that ran it, which another load on the machine
 * does not stretch.
 */
async function redraws(page, context) {
  await page.evaluate(() => {
    window.__renders = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__renders.push(e.duration); }).observe({ type: 'measure' });
  });
  const cdp = await context.newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  await cdp.send('Tracing.start', { categories: 'devtools.timeline,blink.user_timing', transferMode: 'ReportEvents' });
  let n = 0;
  const take = () => page.evaluate(() => window.__renders.splice(0));
  // Marks the start of an edit in the trace.
  const mark = (kind) => {
    kinds.push(kind);
    return page.evaluate((name) => performance.mark(name), `bench-edit-${n++}`);
  };
  // CPU time of the largest animation frame after each edit's mark, in ms.
  const cpu = async () => {
    const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
    await cdp.send('Tracing.end');
    await done;
    const marks = events.filter((e) => /^bench-edit-\d+$/.test(e.name)).sort((a, b) => a.ts - b.ts);
    const frames = events.filter((e) => e.name === 'FireAnimationFrame' && e.ph === 'X' && e.tdur !== undefined);
    return marks.map((m, i) => {
      const end = i + 1 < marks.length ? marks[i + 1].ts : Infinity;
      return Math.max(0, ...frames.filter((f) => f.ts >= m.ts && f.ts < end).map((f) => f.tdur / 1000));
    });
  };
  return { take, mark, cpu };
}

const { page, context } = await openPage(browser, server.url, { app, data: big, copyMessages: false, viewport });
await page.waitForTimeout(1500); // let the text cache warm up as it does after start
const kinds = [];
const { take, mark, cpu } = await redraws(page, context);

// Board: the first card of the first column to the next stage and back, 40 times.
const stageMove = [];
for (let i = 0; i < 40; i++) {
  const step = i % 2 ? -1 : 1;
  const column = step > 0 ? 'queued' : 'sketch';
  await take();
  await mark('stageMove');
  await page.locator(`[data-drop="${column}"] [data-action="stage-step"][data-step="${step}"]`).first().click();
  await page.waitForFunction(() => window.__renders.length > 0);
  stageMove.push(...(await take()));
  await page.waitForTimeout(150);
}

// Dialog: the price of an open commission changed 30 times.
const priceEdit = [];
await page.locator('[data-drop="queued"] .card-open').first().click();
await page.locator('#detail[open]').waitFor();
for (let i = 0; i < 30; i++) {
  await take();
  await mark('priceEdit');
  const field = page.locator('#detail [data-field="price"]');
  await field.fill(String(100 + i));
  await field.dispatchEvent('change');
  await page.waitForFunction(() => window.__renders.length > 0);
  priceEdit.push(...(await take()));
  await page.waitForTimeout(150);
}
await page.keyboard.press('Escape');

// List: a timer started and stopped 60 times; the redraw and the time until its save is posted.
await page.click('[data-view="list"]');
await page.selectOption('[data-filter="show"]', 'open');
await page.evaluate(() => document.addEventListener('click', (e) => { window.__clickAt = e.timeStamp; }, true));
await page.waitForTimeout(500);
const toSave = [];
const timerRedraw = [];
const button = page.locator('tbody [data-action="timer"]').first();
for (let i = 0; i < 60; i++) {
  await take();
  const n = await page.evaluate(() => window.__postedRaw.length);
  await mark('timerToggle');
  await button.click();
  await page.waitForFunction((count) => window.__postedRaw.length > count && window.__postedRaw.some((m, k) => k >= count && m.type === 'save'), n);
  toSave.push(await page.evaluate(() => window.__lastSaveAt - window.__clickAt));
  await page.waitForFunction(() => window.__renders.length > 0);
  timerRedraw.push(...(await take()));
  // A user's clicks are far apart: let the redraw after each one finish first.
  await page.waitForTimeout(300);
}
await mark('end');
const cpuTimes = await cpu();
const cpuBy = {};
kinds.forEach((kind, i) => { if (kind !== 'end') (cpuBy[kind] = cpuBy[kind] || []).push(cpuTimes[i]); });
await context.close();
await close();
await server.close();

const mb = (dataText.length / 1048576).toFixed(1);
console.log(JSON.stringify({
  profile: { commissions: COMMISSIONS, sessions: COMMISSIONS * SESSIONS_EACH, megabytes: Number(mb) },
  staticLoadMs: { median: Math.round(median(loadStatic)), all: loadStatic.map(Math.round) },
  appInteractiveMs: { median: Math.round(median(loadBig)), all: loadBig.map(Math.round) },
  smallInteractiveMs: { median: Math.round(median(loadSmall)), all: loadSmall.map(Math.round) },
  ratioToStatic: Number((median(loadBig) / median(loadStatic)).toFixed(2)),
  ratioToSmall: Number((median(loadBig) / median(loadSmall)).toFixed(2)),
  ownStartMs: { big: Math.round(median(ownBig)), small: Math.round(median(ownSmall)), ratio: Number((median(ownBig) / median(ownSmall)).toFixed(2)) },
  elements,
  redrawMs: { stageMove: spread(stageMove), priceEdit: spread(priceEdit), timerToggle: spread(timerRedraw) },
  redrawCpuMs: Object.fromEntries(Object.entries(cpuBy).map(([k, v]) => [k, spread(v)])),
  clickToSaveMs: spread(toSave),
}, null, 2));
