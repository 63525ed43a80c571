// Page benchmarks with a large profile (2,000 commissions, 100,000 sessions):
//  1. time until the page is interactive, beside the time the same browser needs to load a
//     static page of the same size (measured in the same run);
//  2. time from a click on a timer button until its "save" is posted.
// Run: node bench/ui/bench.mjs [rounds]   (after scripts/setup-node.sh)
import { launch, openPage, serve } from '../../tests/ui/harness.js';

const ROUNDS = Number(process.argv[2] || 7);
const COMMISSIONS = 2000;
const SESSIONS_EACH = 50;
const STAGES = ['queued', 'sketch', 'lineart', 'colour', 'review', 'delivered'];
const TYPES = ['illustration', 'portrait', 'character', 'emote', 'refsheet', 'logo', 'comic'];

function bigProfile() {
  const now = Date.now();
  const day = 86400000;
  const date = (ms) => { const d = new Date(ms); return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`; };
  let t = now - COMMISSIONS * SESSIONS_EACH * 2 * 3600000;
  const commissions = [];
  const clients = [];
  for (let k = 0; k < 300; k++) clients.push({ id: `k${k}`, name: `Client ${k}`, contact: `client${k}@example.invalid`, notes: '', currency: k % 5 ? 'EUR' : 'USD' });
  for (let i = 0; i < COMMISSIONS; i++) {
    const sessions = [];
    for (let j = 0; j < SESSIONS_EACH; j++) {
      const len = 1800000 + ((i * 7 + j * 13) % 5) * 900000;
      sessions.push({ start: t, end: t + len, stage: STAGES[j % 5] });
      t += len + 600000;
    }
    const client = clients[i % clients.length];
    const done = i < COMMISSIONS * 0.9;
    commissions.push({
      id: `c${i}`, title: `Commission number ${i}`, client: client.name, clientId: client.id, type: TYPES[i % TYPES.length], price: 50 + (i % 20) * 15,
      currency: client.currency, stage: done ? 'delivered' : STAGES[i % 5], deadline: date(now + ((i % 90) - 30) * day), done, notes: `Notes for commission ${i}`,
      links: [], tags: [`tag${i % 12}`], estimateHours: 20, revisionsIncluded: 2, revisions: [{ stage: 'sketch', at: now - day, note: '' }],
      payments: [{ id: `p${i}`, date: date(now - (i % 300) * day), amount: 25, kind: 'deposit' }], sessions, createdAt: now - (COMMISSIONS - i) * day,
    });
  }
  return {
    schema: 1, name: 'Studio', stages: STAGES.map((id) => ({ id })), commissions, clients,
    settings: { slots: 500, hoursPerDay: 6, workdays: [1, 2, 3, 4, 5], currency: 'EUR' }, running: null, updatedAt: now, sync: { dirty: false },
  };
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)]; };

const doc = bigProfile();
const dataText = JSON.stringify(doc);
const app = { current: 'studio', lang: 'en', tray: true, profiles: [{ id: 'studio', name: 'Studio' }] };
// The static page carries the same bytes the host injects, as an ordinary inline script.
const staticPage = `<!doctype html><html><head><meta charset="utf-8"><title>static</title><script>window.__DATA__=${dataText};</script></head><body><h1>Static page</h1></body></html>`;
const server = await serve(undefined, { '/static.html': staticPage });
const { browser, close } = await launch();

const loadApp = [];
const loadStatic = [];
for (let r = 0; r < ROUNDS; r++) {
  {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.goto(`${server.url}/static.html`, { waitUntil: 'load' });
    loadStatic.push(await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd));
    await context.close();
  }
  {
    const { page, context } = await openPage(browser, server.url, { app, data: doc, viewport: { width: 1280, height: 800 } });
    // Interactive: the first view is drawn and the page answers input (a frame after).
    loadApp.push(await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)))));
    await context.close();
  }
}

const { page, context } = await openPage(browser, server.url, { app, data: doc, copyMessages: false, viewport: { width: 1280, height: 800 } });
await page.click('[data-view="list"]');
await page.selectOption('[data-filter="show"]', 'open');
await page.evaluate(() => document.addEventListener('click', (e) => { window.__clickAt = e.timeStamp; }, true));
await page.waitForTimeout(1500); // let the text cache warm up as it does after start
const toSave = [];
const button = page.locator('tbody [data-action="timer"]').first();
for (let i = 0; i < 60; i++) {
  const n = await page.evaluate(() => window.__posted.length);
  await button.click();
  await page.waitForFunction((count) => window.__posted.length > count && window.__posted.some((m, k) => k >= count && m.type === 'save'), n);
  toSave.push(await page.evaluate(() => window.__lastSaveAt - window.__clickAt));
  // A user's clicks are far apart: let the redraw after each one finish first.
  await page.waitForTimeout(300);
}
await context.close();
await close();
await server.close();

const mb = (dataText.length / 1048576).toFixed(1);
console.log(JSON.stringify({
  profile: { commissions: COMMISSIONS, sessions: COMMISSIONS * SESSIONS_EACH, megabytes: Number(mb) },
  staticLoadMs: { median: Math.round(median(loadStatic)), all: loadStatic.map(Math.round) },
  appInteractiveMs: { median: Math.round(median(loadApp)), all: loadApp.map(Math.round) },
  ratio: Number((median(loadApp) / median(loadStatic)).toFixed(2)),
  clickToSaveMs: { p50: Number(pct(toSave, 50).toFixed(2)), p90: Number(pct(toSave, 90).toFixed(2)), max: Number(Math.max(...toSave).toFixed(2)) },
}, null, 2));
