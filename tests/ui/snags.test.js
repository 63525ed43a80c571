// Small things a week of daily use runs into: fields that keep old text, a dialog that opens
// half scrolled, a reopened commission sent to the wrong stage, dates typed as bare digits.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { lastOf, pageSuite, posted } from './harness.js';
import { appDoc, sampleProfile } from './fixtures.js';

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
