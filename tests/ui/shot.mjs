// Screenshots of the page for looking at it by eye: node shot.mjs OUTDIR [fixture.json]
import fs from 'node:fs';
import { launch, openPage, serve } from './harness.js';
import { sampleProfile } from './fixtures.js';

const out = process.argv[2] || '/tmp/tarvelle-shots';
fs.mkdirSync(out, { recursive: true });
const server = await serve();
const { browser, close } = await launch();
const sizes = [[1280, 800], [860, 580], [1920, 1080]];
for (const lang of ['en', 'es']) {
  for (const [w, h] of sizes) {
    const { page, context, errors } = await openPage(browser, server.url, { app: { current: 'main', lang, tray: true, profiles: [{ id: 'main', name: 'Personal' }, { id: 'studio', name: 'Studio' }] }, data: sampleProfile(), viewport: { width: w, height: h } });
    for (const view of ['board', 'list', 'calendar', 'clients', 'insight', 'settings']) {
      if (lang === 'es' && w !== 1280) continue;
      await page.click(`[data-view="${view}"]`);
      if (view === 'clients') await page.click('.client-row >> nth=0');
      await page.waitForTimeout(100);
      await page.screenshot({ path: `${out}/${lang}-${w}-${view}.png` });
    }
    if (w === 1280) {
      await page.click('[data-view="board"]');
      await page.click('[data-action="timer"][data-c="c1"]');
      await page.click('[data-drag="c1"] .card-open');
      await page.waitForTimeout(100);
      await page.screenshot({ path: `${out}/${lang}-${w}-detail.png` });
      await page.locator('#d-money').scrollIntoViewIfNeeded();
      await page.screenshot({ path: `${out}/${lang}-${w}-detail2.png` });
      await page.keyboard.press('Escape');
      await page.click('[data-view="settings"]');
      await page.click('[data-preset="paper"]');
      await page.click('[data-view="board"]');
      await page.waitForTimeout(100);
      await page.screenshot({ path: `${out}/${lang}-${w}-light.png` });
    }
    if (errors.length) console.log(lang, w, errors);
    await context.close();
  }
}
await close();
await server.close();
