// Saving against a host that answers: saves coalesce while typing (one in flight, the newest
// wins), a failed save leaves a warning and the change in the window until a save succeeds,
// and damaged files the host kept are named.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { HOST, holdClock, pageSuite, posted } from './harness.js';
import { appDoc, sampleProfile } from './fixtures.js';

const { open } = pageSuite();

// As posted, without the host's flush that reading window.__posted makes.
const saves = (page) => page.evaluate(() => window.__postedRaw.filter((m) => m.type === 'save'));
const notesOf = (message) => JSON.parse(message.json).commissions.find((c) => c.id === 'c3').notes;

async function openNotes(page) {
  await page.click('[data-drag="c3"] .card-open');
  return page.locator('#detail [data-field="notes"]');
}

describe('saves while typing', () => {
  test('ten quick edits: saves 400 ms apart at least, the newest text always, none lost when the host asks', async () => {
    const { page, context, errors } = await open();
    const notes = await openNotes(page);
    await page.evaluate(() => {
      window.__postedRaw.length = 0;
      window.__saveTimes = [];
      const hostPost = window.chrome.webview.postMessage;
      window.chrome.webview.postMessage = (m) => {
        if (m.type === 'save') window.__saveTimes.push(performance.now());
        hostPost.call(window.chrome.webview, m);
      };
    });
    for (let i = 1; i <= 10; i++) {
      await notes.fill(`draft ${i}`);
      await page.waitForTimeout(100);
    }
    const sent = await saves(page);
    assert.equal(notesOf(sent[0]), 'draft 1', 'the first change goes at once');
    const times = await page.evaluate(() => window.__saveTimes);
    for (let i = 1; i < times.length; i++) assert.ok(times[i] - times[i - 1] >= 399, `saves ${times[i] - times[i - 1]} ms apart`);
    // The host asks for what is held back (as it does before a hide or quit).
    await page.evaluate(() => window.__hostSend({ type: 'flush' }));
    const all = await saves(page);
    assert.equal(notesOf(all[all.length - 1]), 'draft 10');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('at most one save in flight: the newest waits for the answer, older texts are dropped', async () => {
    const { page, context } = await open();
    const notes = await openNotes(page);
    await page.evaluate(() => { window.__postedRaw.length = 0; window.__saveAnswer = null; });
    for (const text of ['one', 'two', 'three']) {
      await notes.fill(text);
      await page.waitForTimeout(450);
    }
    let sent = await saves(page);
    assert.deepEqual(sent.map(notesOf), ['one']);
    await page.evaluate(() => window.__hostSend({ type: 'saved', doc: 'profile', id: 'main' }));
    await page.waitForFunction(() => window.__postedRaw.filter((m) => m.type === 'save').length === 2);
    sent = await saves(page);
    assert.deepEqual(sent.map(notesOf), ['one', 'three']);
    await context.close();
  });

  test('pause and stopAt send the stop at once, even with a save in flight', async () => {
    for (const message of [{ type: 'pause' }, { type: 'stopAt', t: Date.now() - 1000 }]) {
      const { page, context } = await open();
      await page.click('[data-action="timer"][data-c="c1"]');
      await page.waitForTimeout(1200);
      await page.evaluate(() => { window.__postedRaw.length = 0; window.__saveAnswer = null; });
      await (await openNotes(page)).fill('in flight');
      await page.evaluate((m) => window.__hostSend(m), message);
      const sent = await saves(page);
      assert.equal(sent.length, 2, message.type);
      assert.equal(JSON.parse(sent[1].json).running, null);
      assert.equal('run' in sent[1], false);
      await context.close();
    }
  });
});

describe('a save the host could not store', () => {
  const cases = [
    { locale: 'en-US', lang: 'en', full: true, text: 'Not saved: the disk is full. Your changes are kept in this window; free some space.', back: 'Saved: your changes are on disk again.' },
    { locale: 'es-ES', lang: 'es', full: true, text: 'No se guardó: el disco está lleno. Tus cambios se conservan en esta ventana; libera algo de espacio.', back: 'Guardado: tus cambios vuelven a estar en el disco.' },
    { locale: 'en-US', lang: 'en', full: false, text: 'Not saved: Read-only file system. Your changes are kept in this window; Tarvelle tries again.', back: 'Saved: your changes are on disk again.' },
  ];
  for (const c of cases) {
    test(`keeps a warning and the change, retries, and says when it is saved (${c.lang}, ${c.full ? 'disk full' : 'other error'})`, async () => {
      const { page, context, errors } = await open({ app: { current: 'main', lang: c.lang, profiles: [{ id: 'main', name: 'Personal' }] }, locale: c.locale });
      const notes = await openNotes(page);
      await page.evaluate((full) => {
        window.__saveAnswer = { type: 'saveFailed', full, error: full ? 'No space left on device' : 'Read-only file system' };
      }, c.full);
      await notes.fill('keep me');
      const banner = page.locator('#save-banner');
      await banner.waitFor();
      assert.equal((await banner.textContent()).trim(), c.text);
      assert.equal(await banner.getAttribute('role'), 'alert');
      // The change stays in the window, and the warning stays through later failures.
      assert.equal(await page.evaluate(() => window.__tarvelle.state.doc.commissions.find((x) => x.id === 'c3').notes), 'keep me');
      await page.evaluate(() => { window.__postedRaw.length = 0; });
      await notes.fill('keep me too');
      await page.waitForFunction(() => window.__postedRaw.some((m) => m.type === 'save'));
      assert.equal(await banner.count(), 1);
      // The next change after the disk has room again: stored, and said so.
      await page.evaluate(() => { window.__saveAnswer = undefined; });
      await page.waitForTimeout(450);
      await notes.fill('saved at last');
      await page.locator('#save-banner').waitFor({ state: 'detached' });
      await page.getByText(c.back).waitFor();
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('a document the page cannot write out, or hand over, gets the same warning and stays', async () => {
    const cases = [
      { name: 'text cannot be made', break: () => { window.__tarvelle.state.doc.odd = 10n; }, mend: () => { delete window.__tarvelle.state.doc.odd; } },
      { name: 'the host cannot be reached', break: () => { window.__refuse = true; }, mend: () => { window.__refuse = false; } },
    ];
    for (const c of cases) {
      const { page, context } = await open({ locale: 'en-US' });
      // A bridge whose post throws while __refuse is set.
      await page.evaluate(() => {
        const post = window.chrome.webview.postMessage;
        window.chrome.webview.postMessage = (m) => { if (window.__refuse && m.type === 'save') throw new Error('DataCloneError'); return post(m); };
      });
      const notes = await openNotes(page);
      await page.evaluate(c.break);
      await notes.fill('keep me');
      const banner = page.locator('#save-banner');
      await banner.waitFor();
      assert.match((await banner.textContent()).trim(), /^Not saved: the page could not write your data out \(.+\)\. Your changes are kept in this window; Tarvelle tries again\.$/, c.name);
      assert.equal(await page.evaluate(() => window.__tarvelle.state.doc.commissions.find((x) => x.id === 'c3').notes), 'keep me');
      // Mended, the next change is saved and the warning goes.
      await page.evaluate(c.mend);
      await page.waitForTimeout(450);
      await notes.fill('saved at last');
      await banner.waitFor({ state: 'detached' });
      const last = (await saves(page)).pop();
      assert.equal(notesOf(last), 'saved at last', c.name);
      await context.close();
    }
  });

  test('the deepest document the host hands over (512 levels) is written back whole', async () => {
    const data = sampleProfile();
    data.deep = JSON.parse('['.repeat(511) + ']'.repeat(511));
    const { page, context } = await open({ data, locale: 'en-US' });
    const notes = await openNotes(page);
    await notes.fill('deep down');
    await page.waitForFunction(() => window.__postedRaw.some((m) => m.type === 'save'));
    const text = (await saves(page)).pop().json;
    assert.ok(text.includes('"deep":' + '['.repeat(511) + ']'.repeat(511)));
    assert.equal(await page.locator('#save-banner').count(), 0);
    await context.close();
  });

  test('without a change the failed save is tried again every 30 s', async () => {
    const { page, context } = await open();
    await page.clock.install();
    const notes = await openNotes(page);
    await holdClock(page);
    await page.evaluate(() => { window.__saveAnswer = { type: 'saveFailed', full: true, error: 'No space left on device' }; });
    await notes.fill('retry me');
    await page.clock.runFor(1000); // the typing's own saves, each refused
    await page.locator('#save-banner').waitFor();
    await page.evaluate(() => { window.__postedRaw.length = 0; });
    await page.clock.runFor(28000);
    assert.equal((await saves(page)).length, 0);
    await page.clock.runFor(2500);
    const retried = await saves(page);
    assert.equal(retried.length, 1);
    assert.equal(notesOf(retried[0]), 'retry me');
    await context.close();
  });
});

describe('damaged files the host kept', () => {
  test('the warning names the kept file and the data folder, once per window', async () => {
    const folder = '/home/ana/.local/share/Tarvelle/profiles';
    const host = { ...HOST, damaged: { profile: { file: 'main.damaged-20250307T090000.json', folder } } };
    const { page, context } = await open({ data: null, host, locale: 'en-US', app: { current: 'main', lang: 'en', profiles: [{ id: 'main', name: 'Personal' }] } });
    await page.getByText(`Opened empty; the damaged file was kept as main.damaged-20250307T090000.json in the data folder (${folder}).`).waitFor();
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    assert.equal(await page.getByText('main.damaged-20250307T090000.json').count(), 0);
    await context.close();
  });

  test('the backup opened in place of a damaged document is said, in both languages', async () => {
    const folder = '/home/ana/.local/share/Tarvelle/profiles';
    const previous = new Date(2025, 2, 7, 9, 30).getTime();
    const esc = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    const cases = [
      { locale: 'en-US', lang: 'en', before: 'Opened the previous copy from ', after: '; the damaged file was kept as main.damaged-20250307T090000.json in the data folder (' + folder + ').' },
      { locale: 'es-ES', lang: 'es', before: 'Se abrió la copia anterior, del ', after: '; el archivo dañado se conservó como main.damaged-20250307T090000.json en la carpeta de datos (' + folder + ').' },
    ];
    for (const c of cases) {
      const host = { ...HOST, damaged: { profile: { file: 'main.damaged-20250307T090000.json', folder, previous } } };
      const { page, context } = await open({ host, locale: c.locale, app: appDoc({ lang: c.lang }) });
      // The backup's time, in the page's own words for a moment: 7 Mar 2025, 09:30 or the like.
      await page.getByText(new RegExp(`^${esc(c.before)}.*2025.*09:30[^;]*${esc(c.after)}$`)).waitFor();
      await context.close();
    }
  });
});

describe('values of the wrong type', () => {
  const cases = [
    { name: 'a running member that is text', change: (d) => { d.running = 'yes'; }, names: 'running', kept: { runningUnreadable: 'yes', running: null } },
    { name: 'settings that are a number', change: (d) => { d.settings = 5; }, names: 'settings', kept: { settingsUnreadable: 5 } },
    { name: 'sessions that are text, sync a list', change: (d) => { d.commissions[1].sessions = 'none'; d.sync = [1]; }, names: 'commissions[1].sessions, sync', kept: { syncUnreadable: [1] } },
    { name: 'commissions that are an object, beside an earlier kept value', change: (d) => { d.commissions = { a: 1 }; d.commissionsUnreadable = 'older'; }, names: 'commissions', kept: { commissionsUnreadable: 'older', commissionsUnreadable2: { a: 1 } } },
  ];
  for (const c of cases) {
    test(`are kept aside, said once and saved (${c.name})`, async () => {
      const data = sampleProfile();
      c.change(data);
      const { page, context, errors } = await open({ data, locale: 'en-US' });
      await page.getByText(`Some values of this profile could not be read and were kept aside in its file, under names ending in “Unreadable”: ${c.names}.`).waitFor();
      const [save] = await posted(page, 'save');
      const doc = JSON.parse(save.json);
      for (const [key, value] of Object.entries(c.kept)) assert.deepEqual(doc[key], value, key);
      if (c.names.includes('commissions[1].sessions')) assert.equal(doc.commissions[1].sessionsUnreadable, 'none');
      // Opened again as saved: nothing left to tell.
      await page.evaluate((g) => sessionStorage.setItem('test.globals', JSON.stringify(g)), { app: appDoc(), data: doc, host: HOST });
      await page.reload();
      await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
      assert.equal(await page.getByText('could not be read').count(), 0);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

describe('the wall clock set while a timer runs', () => {
  const cases = [
    { name: 'back 2 hours', by: -2 * 3600000 },
    { name: 'back 10 minutes', by: -10 * 60000 },
    { name: 'forward 3 minutes', by: 3 * 60000 },
  ];
  for (const c of cases) {
    test(`a 30-minute run keeps its length (${c.name})`, async () => {
      const { page, context } = await open();
      await page.clock.install();
      await holdClock(page);
      await page.click('[data-action="timer"][data-c="c3"]');
      await page.clock.runFor(10 * 60000);
      await page.clock.setSystemTime(await page.evaluate(() => Date.now()) + c.by);
      await page.clock.runFor(20 * 60000);
      // The chip shows the time worked (redrawn once a second, just after each turn).
      await page.clock.runFor(500);
      assert.match(await page.locator('#elapsed').textContent(), /^0:30:0\d$/);
      await page.click('#timer-chip [data-action="timer"]');
      const doc = JSON.parse((await page.evaluate(() => window.__posted.filter((m) => m.type === 'save').pop())).json);
      const [session] = doc.commissions.find((x) => x.id === 'c3').sessions;
      // Thirty minutes, give or take the moments the test itself takes.
      assert.ok(Math.abs(session.end - session.start - 30 * 60000) < 3000, `${session.end - session.start} ms`);
      assert.ok(Math.abs(session.end - await page.evaluate(() => Date.now())) < 1000, 'the session ends now');
      await context.close();
    });
  }

  test('told by the host, the page moves the stored start and saves it', async () => {
    const { page, context } = await open();
    await page.click('[data-action="timer"][data-c="c3"]');
    const before = await page.evaluate(() => window.__tarvelle.state.doc.running.start);
    await page.evaluate(() => { window.__postedRaw.length = 0; window.__hostSend({ type: 'clock', shift: -600000 }); });
    const saves = await page.evaluate(() => window.__posted.filter((m) => m.type === 'save'));
    const doc = JSON.parse(saves[saves.length - 1].json);
    assert.equal(doc.running.start, before - 600000);
    assert.equal(saves[saves.length - 1].run.start, before - 600000);
    await context.close();
  });
});
