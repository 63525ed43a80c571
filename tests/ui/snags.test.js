// Small things a week of daily use runs into: fields that keep old text, a dialog that opens
// half scrolled, a reopened commission sent to the wrong stage, dates typed as bare digits.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { lastOf, pageSuite, posted } from './harness.js';
import { appDoc, busyProfile, sampleProfile } from './fixtures.js';

const suite = pageSuite();
const { open } = suite;
const lastDoc = async (page) => JSON.parse(lastOf(await posted(page, 'save')).json);
const frame = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

describe('entries and dialogs', () => {
  test('"Add client" empties its box for the next name', async () => {
    const { page, context, errors } = await open();
    await page.click('[data-view="clients"]');
    await page.fill('#client-new', 'Client A');
    await page.press('#client-new', 'Enter');
    await page.locator('#client-h', { hasText: 'Client A' }).waitFor();
    await frame(page);
    assert.equal(await page.inputValue('#client-new'), '');
    await page.locator('#client-new').pressSequentially('Client B');
    await page.click('[data-form="client-add"] button');
    await page.locator('#client-h', { hasText: 'Client B' }).waitFor();
    const names = (await lastDoc(page)).clients.map((k) => k.name);
    assert.ok(names.includes('Client A') && names.includes('Client B'), names.join());
    assert.ok(!names.some((n) => n.includes('Client AClient')), names.join());
    assert.deepEqual(errors, []);
    await context.close();
  });

  // Opened again after it was scrolled down and the title was partly selected, by mouse and by keyboard.
  for (const how of ['mouse', 'keyboard']) {
    test(`the commission dialog opens at the top with the title focused and nothing selected (${how})`, async () => {
      const { page, context } = await open({ viewport: { width: 860, height: 580 } });
      const openCard = async (id) => {
        if (how === 'mouse') await page.click(`[data-drag="${id}"] .card-open`);
        else await page.locator(`[data-drag="${id}"] .card-open`).press('Enter');
        await page.locator('#detail[open]').waitFor({ timeout: 5000 });
        await frame(page);
      };
      await openCard('c1');
      await page.evaluate(() => { const t = document.querySelector('#d-title'); t.setSelectionRange(2, 6); });
      await page.locator('#detail .dialog-body').evaluate((el) => { el.scrollTop = el.scrollHeight; });
      await frame(page);
      await page.keyboard.press('Escape');
      await page.locator('#detail[open]').waitFor({ state: 'detached' });
      for (const id of ['c1', 'c2']) {
        await openCard(id);
        await page.waitForTimeout(150);
        await frame(page);
        const seen = await page.evaluate(() => {
          const title = document.querySelector('#d-title');
          const body = document.querySelector('#detail .dialog-body');
          const heading = document.querySelector('#d-fields').getBoundingClientRect();
          const box = body.getBoundingClientRect();
          return { focused: document.activeElement === title, selected: title.selectionEnd - title.selectionStart, top: body.scrollTop, headingShown: heading.top >= box.top };
        });
        assert.deepEqual(seen, { focused: true, selected: 0, top: 0, headingShown: true }, id);
        await page.keyboard.press('Escape');
        await page.locator('#detail[open]').waitFor({ state: 'detached' });
      }
      await context.close();
    });
  }

  // Each way of delivering, from Colour; and one delivered before the program noted where from.
  const deliveries = [
    ['the dialog\'s button', 'c2', async (page) => { await page.click('[data-drag="c2"] .card-open'); await page.click('#detail [data-action="mark-done"]'); }, 'colour'],
    ['drag and drop', 'c2', async (page) => { await page.dragAndDrop('[data-drag="c2"]', '[data-drop="delivered"]'); await page.click('[data-drag="c2"] .card-open'); }, 'colour'],
    ['the stage field', 'c2', async (page) => { await page.click('[data-drag="c2"] .card-open'); await page.selectOption('#detail [data-field="stage"]', 'delivered'); }, 'colour'],
    ['a stored delivery', 'c5', async (page) => { await page.click('[data-view="list"]'); await page.selectOption('[data-filter="show"]', 'all'); await page.click('[data-action="open"][data-c="c5"]'); }, 'review'],
  ];
  for (const [how, id, deliver, back] of deliveries) {
    test(`"Reopen" returns a commission delivered by ${how} to the stage it came from`, async () => {
      const { page, context, errors } = await open();
      await deliver(page);
      await page.locator('#detail [data-action="reopen"]').click();
      const c = (await lastDoc(page)).commissions.find((x) => x.id === id);
      assert.equal(c.stage, back);
      assert.equal(c.done, false);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

describe('dates typed as digits only', () => {
  // [system locale, page language, the order chosen in the settings, typed, saved deadline]
  const CASES = [
    ['es-ES', 'es', undefined, '15012027', '2027-01-15'],
    ['en-US', 'en', undefined, '01152027', '2027-01-15'],
    ['en-GB', 'en', undefined, '15012027', '2027-01-15'],
    ['en-US', 'en', 'ymd', '20270115', '2027-01-15'],
    ['es-ES', 'es', undefined, '29022028', '2028-02-29'],
  ];
  for (const [locale, lang, dateOrder, typed, saved] of CASES) {
    test(`"${typed}" in ${locale} (${dateOrder || 'its own order'}) is ${saved}`, async () => {
      const { page, context, errors } = await open({ locale, app: appDoc({ lang, ...(dateOrder ? { dateOrder } : {}) }) });
      await page.fill('#q-title', 'Digits');
      await page.fill('#q-deadline', typed);
      await page.press('#q-title', 'Enter');
      await page.locator('.card-title', { hasText: 'Digits' }).waitFor({ timeout: 5000 });
      assert.equal(lastOf((await lastDoc(page)).commissions).deadline, saved);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('digits that make no date are refused with the field\'s message', async () => {
    const { page, context } = await open({ locale: 'es-ES', app: appDoc({ lang: 'es' }) });
    await page.click('[data-drag="c3"] .card-open');
    const field = page.locator('#detail [data-field="deadline"]');
    for (const typed of ['32012027', '15132027', '1501202', '150120271']) {
      await field.fill(typed);
      await field.blur();
      assert.equal(await field.getAttribute('aria-invalid'), 'true', typed);
    }
    await field.fill('01022027');
    await field.blur();
    assert.equal((await lastDoc(page)).commissions[2].deadline, '2027-02-01');
    await context.close();
  });

  for (const [locale, lang] of [['es-ES', 'es'], ['en-US', 'en'], ['es-MX', 'es']]) {
    test(`the date fields and their calendars speak the page's language (${locale})`, async () => {
      const { page, context } = await open({ locale, app: appDoc({ lang }) });
      await page.click('[data-drag="c1"] .card-open');
      const langs = await page.evaluate(() => [document.documentElement.lang, ...[...document.querySelectorAll('.date-field input')].map((el) => el.lang)]);
      assert.equal(langs[0], lang);
      assert.ok(langs.length > 4 && langs.slice(1).every((x) => x === locale), langs.join());
      await context.close();
    });
  }
});

describe('stage arrows', () => {
  // Sketch holds Dragon portrait over Book cover; moving the first slides the second up under the pointer.
  const twoInSketch = () => {
    const doc = sampleProfile();
    doc.commissions[2].stage = 'sketch';
    return doc;
  };
  const stages = async (page) => Object.fromEntries((await lastDoc(page)).commissions.map((c) => [c.id, c.stage]));

  for (const [how, act] of [
    ['a double click', (page, arrow) => page.locator(arrow).dblclick()],
    ['two quick clicks', async (page, arrow) => { const box = await page.locator(arrow).boundingBox(); await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2); await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2); }],
  ]) {
    test(`${how} on a stage arrow moves one commission, and the focus stays on it`, async () => {
      const { page, context, errors } = await open({ data: twoInSketch() });
      const arrow = '[data-drag="c1"] [data-action="stage-step"][data-step="1"]';
      await act(page, arrow);
      await frame(page);
      // Both clicks are the moved card's (one step or two), never the card that took its place.
      const now = await stages(page);
      assert.ok(['lineart', 'colour'].includes(now.c1), now.c1);
      assert.equal(now.c3, 'sketch');
      assert.equal(await page.evaluate(() => document.activeElement.closest('[data-drag]')?.dataset.drag), 'c1');
      assert.equal(await page.evaluate(() => document.activeElement.closest('[data-drop]')?.dataset.drop), now.c1);
      // Later, a click on the card now under the pointer is meant for it.
      await page.waitForTimeout(600);
      await page.click('[data-drag="c3"] [data-action="stage-step"][data-step="1"]');
      assert.equal((await stages(page)).c3, 'lineart');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('the keyboard moves a card stage after stage with the focus on it', async () => {
    const { page, context } = await open({ data: twoInSketch() });
    await page.focus('[data-drag="c1"] [data-action="stage-step"][data-step="1"]');
    for (const stage of ['lineart', 'colour', 'review']) {
      await page.keyboard.press('Enter');
      await frame(page);
      assert.equal((await stages(page)).c1, stage);
    }
    assert.equal(await page.evaluate(() => document.activeElement.closest('[data-drag]')?.dataset.drag), 'c1');
    assert.equal((await stages(page)).c3, 'sketch');
    await context.close();
  });
});

describe('the search box', () => {
  const note = (page) => page.locator('#search-note');
  // The note as the next redraw leaves it.
  const says = async (page, text) => {
    await page.locator('#search-note', { hasText: text }).waitFor({ timeout: 5000 }).catch(() => {});
    assert.equal(await note(page).innerText(), text);
  };
  test('an active search is said on every view it filters, counted against the view without it, and cleared with one click', async () => {
    const { page, context, errors } = await open({ data: busyProfile() });
    await page.fill('#search', 'chibi');
    // The board shows the open work and what was delivered lately: 12 cards, one of them matching.
    await note(page).waitFor();
    await says(page, 'Showing 1 of 12 — matching “chibi”');
    assert.equal(await page.locator('#view .card').count(), 1);
    await page.click('[data-view="list"]');
    await says(page, 'Showing 1 of 11 — matching “chibi”');
    await page.selectOption('[data-filter="show"]', 'all');
    await says(page, 'Showing 1 of 12 — matching “chibi”');
    // Views the search does not filter say nothing of it.
    await page.click('[data-view="clients"]');
    await page.locator('#view[data-view="clients"]').waitFor();
    await frame(page);
    assert.equal(await note(page).count(), 0);
    await page.click('[data-view="board"]');
    await note(page).getByRole('button', { name: 'Clear the search' }).click();
    await note(page).waitFor({ state: 'detached' });
    assert.equal(await page.inputValue('#search'), '');
    assert.equal(await page.locator('#view .card').count(), 12);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'view');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('Escape in the search box clears it and the next shortcut reaches the page', async () => {
    const { page, context } = await open({ app: appDoc({ lang: 'es' }), data: busyProfile() });
    await page.press('body', '/');
    await page.keyboard.type('Mascot');
    await note(page).waitFor();
    await says(page, 'Se muestran 1 de 12 — búsqueda «Mascot»');
    await page.keyboard.press('Escape');
    await note(page).waitFor({ state: 'detached' });
    assert.equal(await page.inputValue('#search'), '');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'view');
    await page.keyboard.press('2');
    await page.locator('#view[data-view="list"]').waitFor();
    assert.equal(await page.inputValue('#search'), '');
    await context.close();
  });
});

describe('keyboard paths', () => {
  // [view, the control that has the focus, key, what the shortcut did]
  const SHORTCUTS = [
    ['settings', '[data-setting="tray"]', 'n', () => document.activeElement.id === 'q-title'],
    ['settings', '[data-setting="lang"][value="en"]', '2', () => document.querySelector('#view').dataset.view === 'list'],
    ['settings', '[data-action-change="import-sessions"]', '?', () => !!document.querySelector('#confirm[open]')],
    ['settings', '[data-action-change="import"]', '/', () => document.activeElement.id === 'search'],
  ];
  for (const [view, control, key, done] of SHORTCUTS) {
    test(`"${key}" works while ${control} has the focus`, async () => {
      const { page, context } = await open();
      await page.click(`[data-view="${view}"]`);
      await page.focus(control);
      await page.keyboard.press(key);
      await page.waitForFunction(done, null, { timeout: 5000 });
      await context.close();
    });
  }

  test('the letters of a shortcut still go into a text field', async () => {
    const { page, context } = await open();
    await page.click('[data-view="settings"]');
    await page.click('#q-client');
    await page.keyboard.type('n2?');
    assert.equal(await page.inputValue('#q-client'), 'n2?');
    assert.equal(await page.locator('#view').getAttribute('data-view'), 'settings');
    await context.close();
  });

  for (const [view, first] of [['list', '[data-region="list"] [data-vi="0"] [data-action="open"]'], ['board', '[data-region="col:queued"] [data-vi="0"] .card-open']]) {
    test(`"Skip to content" reaches the first item of the ${view} in two keys`, async () => {
      // The page as it starts on that view, nothing focused yet.
      const { page, context } = await open({ beforeLoad: (p) => p.addInitScript((v) => sessionStorage.setItem('tarvelle.view', v), view) });
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.className), 'skip');
      assert.equal(await page.locator('.skip').innerText(), 'Skip to content');
      await page.keyboard.press('Enter');
      assert.ok(await page.evaluate((sel) => document.activeElement === document.querySelector(sel), first), await page.evaluate(() => document.activeElement.outerHTML.slice(0, 120)));
      await context.close();
    });
  }
});
