// Screenshots of the page for looking at it by eye: node shot.mjs OUTDIR [sizes]
// Every view in both languages, for an empty first start and for a busy profile, at the
// given sizes (default 860x580, 1280x820, 1920x1080 and 3840x2160), plus the dialogs.
import fs from 'node:fs';
import { HOST, launch, openPage, serve } from './harness.js';
import { appDoc, busyProfile } from './fixtures.js';

const out = process.argv[2] || '/tmp/tarvelle-shots';
const sizes = (process.argv[3] || '860x580,1280x820,1920x1080,3840x2160').split(',').map((s) => s.split('x').map(Number));
const views = ['board', 'list', 'calendar', 'clients', 'insight', 'reports', 'settings'];
fs.mkdirSync(out, { recursive: true });
const server = await serve();
const { browser, close } = await launch({ scrollbars: true });

async function views_(page, name) {
  for (const view of views) {
    await page.click(`[data-view="${view}"]`);
    if (view === 'clients' && await page.locator('.client-row').count()) await page.click('.client-row >> nth=0');
    await page.waitForTimeout(80);
    await page.screenshot({ path: `${out}/${name}-${view}.png` });
  }
}

for (const lang of ['en', 'es']) {
  for (const [w, h] of sizes) {
    const viewport = { width: w, height: h };
    const locale = lang === 'en' ? 'en-US' : 'es-ES';
    // An empty first start: the page writes app.json, the host reloads, the page makes the profile.
    const empty = await openPage(browser, server.url, { app: null, data: null, viewport, locale });
    const app = JSON.parse((await empty.page.evaluate(() => window.__posted.find((m) => m.type === 'saveApp'))).json);
    await empty.page.evaluate((g) => sessionStorage.setItem('test.globals', JSON.stringify(g)), { app, data: null, host: HOST });
    await empty.page.reload();
    await empty.page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await views_(empty.page, `${lang}-${w}-empty`);
    if (empty.errors.length) console.log('empty', lang, w, empty.errors);
    await empty.context.close();

    const { page, context, errors } = await openPage(browser, server.url, { app: appDoc({ lang }), data: busyProfile(), host: { ...HOST, update: '1.1.0' }, viewport, locale });
    await views_(page, `${lang}-${w}`);
    await page.click('[data-view="board"]');
    await page.click('[data-action="timer"][data-c="c1"]');
    await page.click('[data-drag="c1"] .card-open');
    await page.waitForTimeout(100);
    await page.screenshot({ path: `${out}/${lang}-${w}-detail.png` });
    await page.locator('#d-money').scrollIntoViewIfNeeded();
    await page.screenshot({ path: `${out}/${lang}-${w}-detail2.png` });
    await page.keyboard.press('Escape');
    await page.keyboard.press('?');
    await page.waitForTimeout(80);
    await page.screenshot({ path: `${out}/${lang}-${w}-help.png` });
    await page.keyboard.press('Escape');
    await page.click('[data-view="settings"]');
    await page.click('[data-preset="paper"]');
    await page.click('[data-view="board"]');
    await page.waitForTimeout(100);
    await page.screenshot({ path: `${out}/${lang}-${w}-light.png` });
    if (errors.length) console.log(lang, w, errors);
    await context.close();
  }
}
await close();
await server.close();
