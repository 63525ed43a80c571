// What the host relies on: first start, the "save" texts and "run" objects, the host's
// "stopAt" and "pause", profile switching, presence, theme, autostart and updates.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { HOST, clearPosted, lastOf, pageSuite, posted, waitPosted } from './harness.js';
import { appDoc, sampleProfile } from './fixtures.js';

const { open } = pageSuite();
const docOf = (message) => JSON.parse(message.json);

/** The page's own document must be exactly what it sent, byte for byte. */
async function assertSentDocument(page, message) {
  const own = await page.evaluate(() => JSON.stringify(window.__tarvelle.state.doc));
  assert.equal(message.json, own);
}

describe('first start', () => {
  const cases = [
    { name: 'Spanish system', locale: 'es-ES', lang: 'es', profile: 'Personal' },
    { name: 'English system', locale: 'en-US', lang: 'en', profile: 'Personal' },
    { name: 'Spanish of Mexico', locale: 'es-MX', lang: 'es', profile: 'Personal' },
    { name: 'other system language', locale: 'de-DE', lang: 'en', profile: 'Personal' },
  ];
  for (const c of cases) {
    test(`null documents create app.json, then after the reload the first profile (${c.name})`, async () => {
      const { page, context, errors } = await open({ app: null, data: null, locale: c.locale });
      const first = await posted(page);
      assert.deepEqual(first.map((m) => m.type), ['saveApp', 'reload']);
      const app = JSON.parse(first[0].json);
      assert.equal(app.current, 'main');
      assert.equal(app.lang, c.lang);
      assert.equal(app.tray, true);
      assert.deepEqual(app.profiles, [{ id: 'main', name: c.profile }]);
      // The host reloads with the stored app.json and, having no main.json yet, null data.
      await page.evaluate((g) => sessionStorage.setItem('test.globals', JSON.stringify(g)), { app, data: null, host: HOST });
      await page.reload();
      await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
      const second = await posted(page);
      // The page also says it listens for time away.
      assert.deepEqual(second.map((m) => m.type), ['save', 'awayReady']);
      const [save] = second;
      assert.equal(save.id, 'main');
      assert.equal('run' in save, false);
      const doc = docOf(save);
      assert.deepEqual(doc.commissions, []);
      assert.equal(doc.running, null);
      assert.equal(typeof doc.updatedAt, 'number');
      assert.equal(doc.sync.dirty, true);
      assert.equal(doc.name, c.profile);
      assert.equal(await page.locator('.banner.warn').count(), 0);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('the host\'s reading of the system language wins over the browser\'s, a stored language over both', async () => {
    const cases = [
      { locale: 'es-ES', systemLang: 'en', app: null, lang: 'en' },
      { locale: 'en-US', systemLang: 'es', app: null, lang: 'es' },
      { locale: 'en-US', systemLang: 'xx', app: null, lang: 'en' },
      { locale: 'en-US', systemLang: 'es', app: { current: 'main', lang: 'en', profiles: [{ id: 'main', name: 'Personal' }] }, lang: 'en' },
      { locale: 'en-US', systemLang: 'es', app: { current: 'main', lang: '', profiles: [{ id: 'main', name: 'Personal' }] }, lang: 'es' },
    ];
    for (const c of cases) {
      const { page, context } = await open({ app: c.app, data: null, locale: c.locale, host: { ...HOST, systemLang: c.systemLang } });
      if (!c.app) assert.equal(JSON.parse((await posted(page, 'saveApp'))[0].json).lang, c.lang, JSON.stringify(c));
      assert.equal(await page.evaluate(() => document.documentElement.lang), c.lang, JSON.stringify(c));
      await context.close();
    }
  });

  test('without a host\'s reading, the browser\'s language decides by the table the host shares', async () => {
    const table = JSON.parse(await fs.readFile(new URL('../shared/system_language.json', import.meta.url), 'utf8'));
    const { page, context } = await open({ app: null, data: null, host: HOST });
    const got = await page.evaluate(async (cases) => {
      const { pickLanguage } = await import('./js/store.js');
      return cases.map(([locale]) => {
        Object.defineProperty(navigator, 'language', { value: locale, configurable: true });
        Object.defineProperty(navigator, 'languages', { value: locale ? [locale] : [], configurable: true });
        return pickLanguage(null, {});
      });
    }, table.cases);
    assert.deepEqual(got, table.cases.map(([, lang]) => lang));
    await context.close();
  });

  test('app.json naming no valid profile: the stored profile comes through a reload, never overwritten', async () => {
    const { page, context } = await open({ app: { current: 'not valid!', profiles: [{ id: 'main', name: 'Personal' }] }, data: null });
    const all = await posted(page);
    assert.deepEqual(all.map((m) => m.type), ['saveApp', 'reload']);
    assert.equal(JSON.parse(all[0].json).current, 'main');
    await context.close();
  });

  test('app.json present but the profile unreadable: a fresh profile is saved, no reload', async () => {
    const { page, context } = await open({ data: null });
    const all = await posted(page);
    assert.deepEqual(all.map((m) => m.type), ['save', 'awayReady']);
    assert.equal(all[0].id, 'main');
    await page.getByText('could not be read').waitFor();
    await context.close();
  });

  test('app.json without a language gets the system one saved, without a reload', async () => {
    const { page, context } = await open({ app: { current: 'main', tray: false, own: { x: 1 } }, locale: 'en-US' });
    const all = await posted(page);
    assert.deepEqual(all.map((m) => m.type), ['saveApp', 'awayReady']);
    const app = JSON.parse(all[0].json);
    assert.equal(app.lang, 'en');
    assert.equal(app.tray, false);
    assert.deepEqual(app.own, { x: 1 });
    assert.equal(app.current, 'main');
    await context.close();
  });

  test('a stored profile starts posting only that it listens for time away', async () => {
    const { page, context, errors } = await open();
    assert.deepEqual(await posted(page), [{ type: 'awayReady' }]);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('timer', () => {
  test('start and stop post the exact save texts and run objects', async () => {
    const { page, context, errors } = await open();
    const before = Date.now();
    await page.click('[data-action="timer"][data-c="c1"]');
    await page.waitForFunction(() => window.__posted.some((m) => m.type === 'save'));
    const start = lastOf(await posted(page, 'save'));
    assert.equal(start.id, 'main');
    const doc = docOf(start);
    assert.equal(doc.running.id, 'c1');
    assert.ok(doc.running.start >= before && doc.running.start <= Date.now());
    // base is the work already recorded on the commission: 2 h + 1.5 h.
    assert.deepEqual(start.run, { name: 'Dragon portrait — Ana Torres', start: doc.running.start, base: 3.5 * 3600000 });
    assert.equal(doc.sync.dirty, true);
    assert.ok(doc.updatedAt >= before);
    await assertSentDocument(page, start);
    await page.locator('#timer-chip').getByText('Dragon portrait').waitFor();

    await page.waitForTimeout(1100);
    await clearPosted(page);
    await page.click('#timer-chip [data-action="timer"]');
    await page.waitForFunction(() => window.__posted.some((m) => m.type === 'save'));
    const stop = lastOf(await posted(page, 'save'));
    assert.equal('run' in stop, false);
    const after = docOf(stop);
    assert.equal(after.running, null);
    const session = lastOf(after.commissions[0].sessions);
    assert.equal(session.start, doc.running.start);
    assert.ok(Number.isInteger(session.end) && session.end - session.start >= 1000);
    assert.equal(session.stage, 'sketch');
    await assertSentDocument(page, stop);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('starting another commission ends the first run in the same save', async () => {
    const { page, context } = await open();
    await page.click('[data-action="timer"][data-c="c1"]');
    await page.waitForTimeout(1100);
    await clearPosted(page);
    await page.click('[data-action="timer"][data-c="c2"]');
    await page.waitForFunction(() => window.__posted.some((m) => m.type === 'save'));
    const saves = await posted(page, 'save');
    assert.equal(saves.length, 1);
    const doc = docOf(saves[0]);
    assert.equal(doc.running.id, 'c2');
    assert.equal(doc.commissions[0].sessions.length, 3);
    assert.deepEqual(saves[0].run, { name: 'Stream emotes — Ben Okafor', start: doc.running.start, base: 3 * 3600000 });
    await context.close();
  });

  test('a run resumed from the document keeps counting and can be stopped', async () => {
    const data = sampleProfile();
    const start = Date.now() - 90 * 60000;
    data.running = { id: 'c3', start };
    const { page, context } = await open({ data });
    await page.locator('#elapsed').filter({ hasText: /^1:3\d:\d\d$/ }).waitFor();
    assert.deepEqual(await posted(page, 'save'), []);
    await page.click('#timer-chip [data-action="timer"]');
    const stop = lastOf(await posted(page, 'save'));
    assert.deepEqual(docOf(stop).commissions[2].sessions.map((s) => s.start), [start]);
    await context.close();
  });

  const hostStops = [
    { name: 'stopAt ends the run at "t"', message: (start) => ({ type: 'stopAt', t: start + 300000 }), end: (start) => [start + 300000, start + 300000] },
    { name: 'stopAt before the start records nothing', message: (start) => ({ type: 'stopAt', t: start - 60000 }), end: () => null },
    { name: 'pause ends the run now', message: () => ({ type: 'pause' }), end: (start, before, after) => [before, after] },
  ];
  for (const c of hostStops) {
    test(`host message: ${c.name}, then a save without run`, async () => {
      const data = sampleProfile();
      const start = Date.now() - 600000;
      data.running = { id: 'c2', start };
      const { page, context } = await open({ data });
      const before = Date.now();
      await page.evaluate((m) => window.__hostSend(m), c.message(start));
      const saves = await posted(page, 'save');
      assert.equal(saves.length, 1);
      assert.equal('run' in saves[0], false);
      const doc = docOf(saves[0]);
      assert.equal(doc.running, null);
      assert.equal(doc.sync.dirty, true);
      const sessions = doc.commissions[1].sessions;
      const range = c.end(start, before, Date.now());
      if (range === null) {
        assert.equal(sessions.length, 1);
      } else {
        const s = lastOf(sessions);
        assert.equal(s.start, start);
        assert.ok(s.end >= range[0] && s.end <= range[1], `end ${s.end - start} ms after start`);
      }
      assert.deepEqual(lastOf(await posted(page, 'presence')), { type: 'presence', presence: null });
      await context.close();
    });
  }

  test('stopAt and pause with no run still clear the host mirror', async () => {
    const { page, context } = await open();
    for (const message of [{ type: 'stopAt', t: Date.now() - 1000 }, { type: 'pause' }]) {
      await clearPosted(page);
      await page.evaluate((m) => window.__hostSend(m), message);
      const saves = await posted(page, 'save');
      assert.equal(saves.length, 1);
      assert.equal('run' in saves[0], false);
      assert.equal(docOf(saves[0]).running, null);
    }
    await context.close();
  });

  test('moving the timed commission to another stage splits the session by stage', async () => {
    const { page, context } = await open();
    await page.click('[data-action="timer"][data-c="c1"]');
    await page.waitForTimeout(1100);
    await page.click('[data-action="stage-step"][data-c="c1"][data-step="1"]');
    const save = lastOf(await posted(page, 'save'));
    const doc = docOf(save);
    assert.equal(doc.commissions[0].stage, 'lineart');
    assert.equal(lastOf(doc.commissions[0].sessions).stage, 'sketch');
    assert.equal(doc.running.id, 'c1');
    assert.equal(save.run.start, doc.running.start);
    assert.equal(save.run.base, 3.5 * 3600000 + (lastOf(doc.commissions[0].sessions).end - lastOf(doc.commissions[0].sessions).start));
    await context.close();
  });
});

describe('presence', () => {
  test('a run publishes type and stage without the client, and stopping clears it', async () => {
    const { page, context } = await open();
    await page.click('[data-action="timer"][data-c="c1"]');
    const start = docOf(lastOf(await posted(page, 'save'))).running.start;
    const [p] = await posted(page, 'presence');
    assert.deepEqual(p, { type: 'presence', presence: { details: 'Portrait', state: 'Stage: Sketch', hover: 'Working on a commission', start } });
    assert.ok(!JSON.stringify(p).includes('Ana'));
    await page.click('#timer-chip [data-action="timer"]');
    assert.deepEqual(lastOf(await posted(page, 'presence')), { type: 'presence', presence: null });
    await context.close();
  });

  test('the client name only when allowed; nothing at all when presence is off', async () => {
    const { page, context } = await open({ app: appDoc({ presence: { on: true, showClient: true } }) });
    await page.click('[data-action="timer"][data-c="c2"]');
    assert.equal(lastOf(await posted(page, 'presence')).presence.details, 'Emotes for Ben Okafor');
    await page.click('[data-view="settings"]');
    await clearPosted(page);
    await page.getByLabel('Show what I work on in Discord').uncheck();
    assert.deepEqual(await posted(page, 'presence'), [{ type: 'presence', presence: null }]);
    assert.equal(JSON.parse(lastOf(await posted(page, 'saveApp')).json).presence.on, false);
    await clearPosted(page);
    await page.click('#timer-chip [data-action="timer"]');
    await page.click('[data-view="board"]');
    await page.click('[data-action="timer"][data-c="c1"]');
    await page.click('#timer-chip [data-action="timer"]');
    assert.deepEqual(await posted(page, 'presence'), []);
    await context.close();
  });
});

describe('profiles', () => {
  test('switching profile sends saveApp with the new current, then reload', async () => {
    const { page, context } = await open();
    await page.click('[data-action="timer"][data-c="c1"]');
    await page.waitForTimeout(1100);
    await clearPosted(page);
    await page.click('[data-view="settings"]');
    await page.click('[data-action="profile-switch"][data-profile="studio"]');
    const all = await posted(page);
    assert.deepEqual(all.map((m) => m.type), ['save', 'presence', 'saveApp', 'reload']);
    assert.equal('run' in all[0], false);
    assert.equal(docOf(all[0]).running, null);
    const app = JSON.parse(all[2].json);
    assert.equal(app.current, 'studio');
    assert.deepEqual(app.profiles.map((p) => p.id), ['main', 'studio']);
    await context.close();
  });

  test('create a profile: its document is saved under a new id, then the switch', async () => {
    const { page, context } = await open();
    await clearPosted(page);
    await page.click('[data-view="settings"]');
    await page.fill('#profile-new', 'Studio work!');
    await page.click('[data-form="profile-add"] button');
    const all = await posted(page);
    assert.deepEqual(all.map((m) => m.type), ['save', 'saveApp', 'saveApp', 'reload']);
    assert.equal(all[0].id, 'studio-work');
    assert.equal(docOf(all[0]).name, 'Studio work!');
    assert.equal(JSON.parse(all[2].json).current, 'studio-work');
    await context.close();
  });

  test('deleting a profile asks first, then deleteProfile and the shorter list', async () => {
    const { page, context } = await open();
    await clearPosted(page);
    await page.click('[data-view="settings"]');
    await page.click('[data-action="profile-delete"][data-profile="studio"]');
    await page.click('#confirm button[value="cancel"]');
    assert.deepEqual(await posted(page), []);
    await page.click('[data-action="profile-delete"][data-profile="studio"]');
    await page.click('#confirm-ok');
    await waitPosted(page, 'saveApp');
    const all = await posted(page);
    assert.deepEqual(all.map((m) => m.type), ['deleteProfile', 'saveApp']);
    assert.equal(all[0].id, 'studio');
    assert.deepEqual(JSON.parse(all[1].json).profiles.map((p) => p.id), ['main']);
    await context.close();
  });

  test('deleting the active profile moves to another one and reloads', async () => {
    const { page, context } = await open();
    await clearPosted(page);
    await page.click('[data-view="settings"]');
    await page.click('[data-action="profile-delete"][data-profile="main"]');
    await page.click('#confirm-ok');
    await waitPosted(page, 'saveApp');
    const all = await posted(page);
    assert.deepEqual(all.map((m) => m.type), ['deleteProfile', 'saveApp', 'reload']);
    assert.equal(JSON.parse(all[1].json).current, 'studio');
    await context.close();
  });
});

describe('settings the host reads', () => {
  test('theme presets and custom colours post valid theme messages', async () => {
    const { page, context } = await open();
    await page.click('[data-view="settings"]');
    await page.click('[data-preset="paper"]');
    await page.locator('[data-preset="paper"][aria-checked="true"]').waitFor();
    await page.locator('input[data-theme="accent"]').evaluate((el) => {
      el.value = '#22aa88';
      el.dispatchEvent(new Event('input', { bubbles: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));
    });
    const themes = await posted(page, 'theme');
    assert.equal(themes.length, 2);
    const hex = /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/;
    for (const m of themes) {
      for (const k of ['color', 'accent', 'accent2', 'on']) assert.match(m[k], hex, k);
      assert.equal(typeof m.dark, 'boolean');
    }
    assert.deepEqual(themes[0], { type: 'theme', color: '#f7f3ea', accent: '#a8401f', accent2: '#2b6cb0', on: '#ffffff', dark: false });
    assert.equal(themes[1].accent, '#22aa88');
    assert.equal(themes[1].dark, false);
    const app = JSON.parse(lastOf(await posted(page, 'saveApp')).json);
    assert.equal(app.theme.accent, '#22aa88');
    await context.close();
  });

  test('language, tray and autostart', async () => {
    const { page, context } = await open({ host: { ...HOST, autostart: true } });
    await page.click('[data-view="settings"]');
    const autostart = page.getByLabel('Start Tarvelle when I log in');
    assert.equal(await autostart.isChecked(), true);
    await autostart.uncheck();
    await page.getByLabel('Keep running in the notification area').uncheck();
    await page.getByLabel('Español').check();
    const all = await posted(page);
    assert.deepEqual(all.filter((m) => m.type === 'autostart'), [{ type: 'autostart', on: false }]);
    const apps = all.filter((m) => m.type === 'saveApp').map((m) => JSON.parse(m.json));
    assert.equal(apps[0].tray, false);
    assert.equal(lastOf(apps).lang, 'es');
    assert.equal(lastOf(apps).current, 'main');
    await context.close();
  });

  test('an update named at start or by the host is offered; a failure is shown', async () => {
    const { page, context } = await open({ host: { ...HOST, update: '1.0.6' } });
    await page.locator('#update-banner').getByText('Version 1.0.6 is available.').waitFor();
    await page.click('#update-banner [data-action="apply-update"]');
    assert.deepEqual(await posted(page, 'applyUpdate'), [{ type: 'applyUpdate' }]);
    await page.locator('#update-banner').getByText('Installing version 1.0.6').waitFor();
    await page.evaluate(() => window.__hostSend({ type: 'updateFailed' }));
    await page.locator('#update-banner[role="alert"]').getByText('could not be installed').waitFor();
    await context.close();

    const second = await open();
    assert.equal(await second.page.locator('#update-banner').count(), 0);
    await second.page.evaluate(() => window.__hostSend({ type: 'update', version: '1.1.0' }));
    await second.page.locator('#update-banner').getByText('Version 1.1.0 is available.').waitFor();
    await second.page.click('[data-view="settings"]');
    await second.page.locator('#update-box').getByRole('button', { name: 'Install and restart' }).click();
    assert.equal((await posted(second.page, 'applyUpdate')).length, 1);
    await second.context.close();

    // A build updated with the system's packages offers no update of its own.
    const packaged = await open({ host: { ...HOST, selfUpdate: false } });
    await packaged.page.click('[data-view="settings"]');
    await packaged.page.locator('#update-box').getByText('come with your system’s software updates').waitFor();
    assert.equal(await packaged.page.locator('#update-box button').count(), 0);
    await packaged.context.close();
  });

  test('help opens an address under the API through openUrl; the data folder through openData', async () => {
    const { page, context } = await open();
    await clearPosted(page);
    await page.click('[data-view="settings"]');
    await page.getByRole('button', { name: 'Help' }).click();
    await page.getByRole('button', { name: 'Open the data folder' }).click();
    assert.deepEqual(await posted(page), [{ type: 'openUrl', url: `${HOST.api}/help?lang=en` }, { type: 'openData' }]);
    await context.close();
  });
});

test('deadlines: late, today and tomorrow are marked on the board', async () => {
  const { page, context } = await open();
  await page.locator('[data-drag="c1"] .badge.deadline.late').getByText('Late').waitFor();
  await page.locator('[data-drag="c2"] .badge.deadline.today').getByText('Due today').waitFor();
  await page.locator('[data-drag="c3"] .badge.deadline.tomorrow').getByText('Due tomorrow').waitFor();
  await context.close();
});
