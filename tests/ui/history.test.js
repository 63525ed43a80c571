// Undo and redo as a history of the profile's changes: every kind of change, whatever happens
// in between (the timer started on another commission, another commission edited), by Ctrl+Z,
// Ctrl+Y or the top bar's buttons; each undone document is the one before the change.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { lastOf, pageSuite, posted } from './harness.js';
import { sampleProfile } from './fixtures.js';

const { open } = pageSuite();
const MIN = 60000;
const lastDoc = async (page) => JSON.parse(lastOf(await posted(page, 'save')).json);
const pageDoc = (page) => page.evaluate(() => JSON.parse(JSON.stringify(window.__tarvelle.state.doc)));
const frame = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

/** What an undo must bring back exactly; the run is looked at on its own. */
const content = (doc, runStart) => ({
  // A session the timer recorded when the run it ended was not brought back is no part of the change.
  commissions: doc.commissions.map((c) => ({ ...c, sessions: c.sessions.filter((s) => s.start !== runStart) })),
  clients: doc.clients, stages: doc.stages, settings: doc.settings, fields: doc.fields,
});

function profile() {
  const doc = sampleProfile();
  doc.fields = [{ id: 'f1', name: 'Size', kind: 'text' }];
  doc.commissions[0].fields = { f1: 'A3' };
  // Dragon portrait has been timed for twenty minutes.
  doc.running = { id: 'c1', start: Math.floor((Date.now() - 20 * MIN) / 1000) * 1000 };
  return doc;
}

const openCard = async (page, id) => { await page.click('[data-view="board"]'); await page.click(`[data-drag="${id}"] .card-open`); };
const closeDialog = async (page) => { if (await page.locator('#detail[open]').count()) { await page.keyboard.press('Escape'); await page.locator('#detail[open]').waitFor({ state: 'detached' }); } };

// [what is changed, how, the name Undo gives it]
const CHANGES = [
  ['deleting the timed commission', async (page) => { await openCard(page, 'c1'); await page.click('#detail [data-action="delete-commission"]'); await page.click('#confirm-ok'); }, 'delete “Dragon portrait”'],
  ['delivering the timed commission', async (page) => { await openCard(page, 'c1'); await page.click('#detail [data-action="mark-done"]'); }, 'deliver “Dragon portrait”'],
  ['a stage arrow', async (page) => { await page.click('[data-drag="c1"] [data-action="stage-step"][data-step="1"]'); }, 'move “Dragon portrait” to Line art'],
  ['editing a title', async (page) => { await openCard(page, 'c1'); await page.fill('#d-title', 'Dragon portrait, big'); await page.locator('#d-title').blur(); }, 'edit “Dragon portrait, big”'],
  ['removing the last session', async (page) => {
    await openCard(page, 'c2');
    await page.click('#detail [data-action="session-remove"]');
    await page.locator('#detail', { hasText: 'No sessions yet.' }).waitFor();
  }, 'change the sessions of “Stream emotes”'],
  ['importing sessions', async (page) => {
    await page.click('[data-view="settings"]');
    await frame(page);
    const csv = 'commission,client,start,end\nDragon portrait,Ana Torres,2025-02-03 09:15,2025-02-03 10:45\nFox sticker,Eva Nilsen,2025-02-04 09:15,2025-02-04 10:45\n';
    await page.setInputFiles('[data-action-change="import-sessions"]', { name: 's.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
    await page.click('#confirm-ok');
    await page.locator('#toast', { hasText: '2 sessions imported' }).waitFor();
  }, 'change 2 commissions'],
  ['removing a custom field and its values', async (page) => {
    await page.click('[data-view="settings"]');
    await page.click('[data-action="field-remove"][data-def="f1"]');
    if (await page.locator('#confirm[open]').count()) await page.click('#confirm-ok');
    await page.locator('#undo-bar', { hasText: 'Field “Size” removed with its values' }).waitFor();
  }, 'change the custom fields'],
];

// [what happens after the change, and how many steps of its own it adds]
const BETWEEN = [
  ['nothing', async () => {}, 0],
  ['the timer started on another commission', async (page) => { await closeDialog(page); await page.click('[data-view="board"]'); await page.click('[data-drag="c3"] [data-action="timer"]'); }, 0],
  ['another commission edited', async (page) => { await closeDialog(page); await openCard(page, 'c4'); await page.fill('#d-title', 'Reference sheet v2'); await page.locator('#d-title').blur(); await closeDialog(page); }, 1],
];

const UNDO = {
  'Ctrl+Z': (page) => page.keyboard.press('Control+z'),
  button: (page) => page.click('#undo-button'),
};
const REDO = {
  'Ctrl+Y': (page) => page.keyboard.press('Control+y'),
  'Ctrl+Shift+Z': (page) => page.keyboard.press('Control+Shift+z'),
  button: (page) => page.click('#redo-button'),
};

describe('undo and redo', () => {
  const triggers = Object.keys(UNDO);
  const redos = Object.keys(REDO);
  let n = 0;
  for (const [change, act, name] of CHANGES) {
    for (const [between, meanwhile, steps] of BETWEEN) {
      const how = triggers[n % triggers.length];
      const again = redos[n % redos.length];
      n += 1;
      test(`${change}, then ${between}: ${how} brings back the document as it was, ${again} makes the change again`, async () => {
        const data = profile();
        const { page, context, errors } = await open({ data });
        const before = await pageDoc(page);
        await act(page);
        await frame(page);
        assert.equal(await page.getAttribute('#undo-button', 'aria-label'), `Undo: ${name}`);
        const changed = await pageDoc(page);
        await meanwhile(page);
        await frame(page);
        const timerMoved = between.startsWith('the timer');
        const afterAll = await pageDoc(page);
        await closeDialog(page);
        for (let i = 0; i < steps; i++) { await UNDO[how](page); await frame(page); }
        assert.equal(await page.getAttribute('#undo-button', 'aria-label'), `Undo: ${name}`);
        await UNDO[how](page);
        await frame(page);
        const undone = await lastDoc(page);
        assert.deepEqual(content(undone, data.running.start), content(before, data.running.start));
        const dragon = undone.commissions.find((c) => c.id === 'c1');
        if (timerMoved) {
          // Another timer runs: the run the change ended stays ended, as the session it made.
          assert.equal(undone.running.id, 'c3');
          if (change.includes('timed')) {
            const ran = dragon.sessions.filter((s) => s.start === data.running.start);
            assert.equal(ran.length, 1, 'the twenty minutes are kept');
            assert.ok(ran[0].end - ran[0].start >= 20 * MIN, JSON.stringify(ran));
          }
        } else {
          assert.deepEqual(undone.running, before.running, 'the run goes on');
          assert.equal(dragon.sessions.some((s) => s.start === data.running.start), false);
        }
        assert.equal(await page.getAttribute('#redo-button', 'aria-label'), `Redo: ${name}`);
        await REDO[again](page);
        await frame(page);
        const redone = await lastDoc(page);
        const expected = timerMoved ? afterAll : changed;
        assert.deepEqual(content(redone, data.running.start), content(steps ? changed : expected, data.running.start));
        assert.deepEqual(errors, []);
        await context.close();
      });
    }
  }

  test('after the last session is removed, Ctrl+Z in the dialog brings it back though the focus is in the add form', async () => {
    const { page, context } = await open({ data: sampleProfile() });
    const before = await pageDoc(page);
    await openCard(page, 'c2');
    await page.click('#detail [data-action="session-remove"]');
    await page.locator('#detail', { hasText: 'No sessions yet.' }).waitFor();
    await frame(page);
    assert.equal(await page.evaluate(() => document.activeElement.tagName), 'INPUT');
    await page.keyboard.press('Control+z');
    await page.locator('#detail tr[data-row="session"]').waitFor();
    assert.deepEqual(content(await lastDoc(page)), content(before));
    await context.close();
  });

  test('a restored backup is undone and redone as one change', async () => {
    const { page, context } = await open({ data: sampleProfile() });
    const before = await pageDoc(page);
    const other = sampleProfile();
    other.commissions = other.commissions.slice(0, 2);
    other.commissions[0].title = 'From the backup';
    other.futureMember = { kept: true };
    await page.click('[data-view="settings"]');
    await frame(page);
    await page.setInputFiles('[data-action-change="import"]', { name: 'b.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify({ format: 'tarvelle-backup', version: 1, document: other })) });
    await page.click('#confirm-ok');
    // The restore lands after the confirmation closes; a toast already up would not tell.
    await page.waitForFunction(() => window.__tarvelle.state.doc.commissions.length === 2);
    const restored = await pageDoc(page);
    assert.equal(restored.commissions.length, 2);
    await page.click('#undo-button');
    await frame(page);
    const undone = await lastDoc(page);
    assert.deepEqual(content(undone), content(before));
    assert.equal('futureMember' in undone, false);
    await page.click('#redo-button');
    await frame(page);
    const redone = await lastDoc(page);
    assert.deepEqual(content(redone), content(restored));
    assert.deepEqual(redone.futureMember, { kept: true });
    await context.close();
  });

  test('at least fifty changes are kept, and a new change after an undo ends the redo', async () => {
    const { page, context } = await open({ data: sampleProfile() });
    const before = await pageDoc(page);
    await openCard(page, 'c3');
    for (let i = 1; i <= 55; i++) {
      await page.fill('#d-title', `Book cover ${i}`);
      await page.locator('#d-title').blur();
    }
    await closeDialog(page);
    for (let i = 0; i < 55; i++) await page.keyboard.press('Control+z');
    await frame(page);
    assert.equal((await lastDoc(page)).commissions[2].title, 'Book cover');
    assert.deepEqual(content(await pageDoc(page)), content(before));
    assert.equal(await page.locator('#undo-button').isDisabled(), true);
    await page.keyboard.press('Control+y');
    await frame(page);
    assert.equal((await lastDoc(page)).commissions[2].title, 'Book cover 1');
    await page.click('[data-drag="c2"] [data-action="stage-step"][data-step="1"]');
    await frame(page);
    assert.equal(await page.locator('#redo-button').isDisabled(), true);
    await context.close();
  });

  test('Ctrl+Z in a field being typed in is the field\'s own; in a field only focused it is the history\'s', async () => {
    const { page, context } = await open({ data: sampleProfile() });
    await page.click('[data-drag="c1"] [data-action="stage-step"][data-step="1"]');
    await frame(page);
    await page.click('#q-title');
    await page.keyboard.type('Fox');
    await page.keyboard.press('Control+z');
    await frame(page);
    assert.equal((await pageDoc(page)).commissions[0].stage, 'lineart', 'typing is undone by the field');
    await page.fill('#q-title', '');
    await page.locator('#q-title').blur();
    await page.click('#q-client');
    await page.keyboard.press('Control+z');
    await frame(page);
    assert.equal((await pageDoc(page)).commissions[0].stage, 'sketch');
    await context.close();
  });

  test('the shortcuts dialog lists undo and redo, in both languages', async () => {
    for (const [lang, words] of [['en', ['Undo the last change', 'Redo what was undone']], ['es', ['Deshacer el último cambio', 'Rehacer lo deshecho']]]) {
      const { page, context } = await open({ data: sampleProfile(), app: { current: 'main', lang, tray: true, profiles: [{ id: 'main', name: 'Personal' }] } });
      await page.keyboard.press('?');
      const text = await page.locator('#confirm[open]').innerText();
      for (const w of words) assert.ok(text.includes(w), `${lang}: ${w}`);
      await context.close();
    }
  });
});
