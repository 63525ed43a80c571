// The list view's sorting, totals and filters, continuing the last work, and views of a
// profile with thousands of commissions: drawn only where visible, still found by search and
// reached by keyboard.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { clearPosted, lastOf, pageSuite, posted } from './harness.js';
import { localDate, sampleProfile } from './fixtures.js';

const suite = pageSuite();
const { open } = suite;
const DAY = 86400000;

const titles = (page) => page.locator('tbody tr:not(.vpad) [data-action="open"]').allInnerTexts();

async function showList(page, show, count) {
  await page.click('[data-view="list"]');
  await page.selectOption('[data-filter="show"]', show);
  await page.locator('#list-count', { hasText: `${count} commission` }).waitFor();
}

describe('list view', () => {
  // The sample profile in every order: ties fall back to the deadline order.
  const ORDERS = {
    title: ['Book cover', 'Dragon portrait', 'Logo', 'Reference sheet', 'Stream emotes'],
    client: ['Dragon portrait', 'Reference sheet', 'Stream emotes', 'Book cover', 'Logo'],
    type: ['Stream emotes', 'Book cover', 'Logo', 'Dragon portrait', 'Reference sheet'],
    stage: ['Book cover', 'Dragon portrait', 'Stream emotes', 'Reference sheet', 'Logo'],
    deadline: ['Logo', 'Dragon portrait', 'Stream emotes', 'Book cover', 'Reference sheet'],
    worked: ['Book cover', 'Stream emotes', 'Dragon portrait', 'Reference sheet', 'Logo'],
    price: ['Stream emotes', 'Reference sheet', 'Dragon portrait', 'Logo', 'Book cover'],
    paid: ['Book cover', 'Reference sheet', 'Dragon portrait', 'Stream emotes', 'Logo'],
    balance: ['Logo', 'Stream emotes', 'Dragon portrait', 'Reference sheet', 'Book cover'],
    payment: ['Book cover', 'Reference sheet', 'Dragon portrait', 'Logo', 'Stream emotes'],
  };

  test('every column sorts the list, a second click reverses it', async () => {
    const { page, context, errors } = await open();
    await showList(page, 'all', 5);
    assert.deepEqual(await titles(page), ORDERS.deadline, 'deadline order at first');
    for (const [key, order] of Object.entries(ORDERS)) {
      // Deadline is the order already in place, so its first click reverses it.
      if (key === 'deadline') continue;
      await page.click(`[data-sort="${key}"]`);
      await page.waitForFunction((k) => document.querySelector(`th:has([data-sort="${k}"])`).getAttribute('aria-sort') === 'ascending', key);
      assert.deepEqual(await titles(page), order, key);
    }
    await page.click('[data-sort="title"]');
    await page.click('[data-sort="title"]');
    await page.waitForFunction(() => document.querySelector('th:has([data-sort="title"])').getAttribute('aria-sort') === 'descending');
    assert.deepEqual(await titles(page), [...ORDERS.title].reverse());
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('totals per currency: hours, price, paid and balance of what is shown', async () => {
    const { page, context } = await open();
    await showList(page, 'all', 5);
    const totals = () => page.locator('tfoot tr').evaluateAll((rows) => rows.map((r) => [r.querySelector('th').textContent.trim(),
      ...['hours', 'price', 'paid', 'balance'].map((k) => r.querySelector(`[data-total="${k}"]`).textContent.trim())]));
    // By hand from the sample: EUR 120 + 300 + 90 + 200 with 40 + 200 paid and 3.5 + 4 + 5 hours; USD 60, all paid, 3 hours.
    assert.deepEqual(await totals(), [
      ['Total EUR · 4 commissions', '12 h 30 min', '€710.00', '€240.00', '€470.00'],
      ['Total USD · 1 commission', '3 h 00 min', 'US$60.00', 'US$60.00', 'US$0.00'],
    ]);
    await page.fill('#search', 'ana');
    await page.waitForFunction(() => document.querySelectorAll('tbody tr').length === 2);
    assert.deepEqual(await totals(), [['Total EUR · 2 commissions', '7 h 30 min', '€210.00', '€40.00', '€170.00']]);
    await context.close();
  });

  test('"due this week" shows open work due from today to Sunday', async () => {
    const now = Date.now();
    const today = localDate(now);
    const weekday = new Date(now).getDay();
    const sunday = localDate(now + ((7 - weekday) % 7) * DAY);
    const nextMonday = localDate(now + (((7 - weekday) % 7) + 1) * DAY);
    const doc = sampleProfile(now);
    const set = (id, deadline, done = false) => Object.assign(doc.commissions.find((c) => c.id === id), { deadline, done });
    set('c1', localDate(now - DAY)); // late: its own filter
    set('c2', today);
    set('c3', sunday);
    set('c4', nextMonday);
    set('c5', today, true); // delivered already
    const { page, context } = await open({ data: doc });
    await showList(page, 'week', 2);
    assert.deepEqual((await titles(page)).sort(), ['Book cover', 'Stream emotes']);
    await context.close();
  });
});

describe('continue the last work', () => {
  test('the chip and the C key start the open commission worked on last', async () => {
    const doc = sampleProfile();
    // Reference sheet has the latest session of the open work once it ends last.
    const c4 = doc.commissions.find((c) => c.id === 'c4');
    c4.sessions[0].end = Date.now() - 60000;
    c4.sessions[0].start = c4.sessions[0].end - 3600000;
    const { page, context } = await open({ data: doc });
    const chip = page.locator('#timer-chip [data-action="continue"]');
    assert.match(await chip.innerText(), /Reference sheet/);
    await chip.click();
    let save = lastOf(await posted(page, 'save'));
    assert.equal(JSON.parse(save.json).running.id, 'c4');
    assert.equal(save.run.name, 'Reference sheet — Ana Torres');
    await page.locator('#timer-chip [data-action="timer"]').click();
    await clearPosted(page);
    await page.locator('#view').focus();
    await page.keyboard.press('c');
    save = lastOf(await posted(page, 'save'));
    assert.equal(JSON.parse(save.json).running.id, 'c4');
    // With a timer running, C starts nothing else.
    await clearPosted(page);
    await page.keyboard.press('c');
    assert.deepEqual(await posted(page, 'save'), []);
    await context.close();
  });

  test('with nothing timed yet there is nothing to continue, and the key says so', async () => {
    const doc = sampleProfile();
    for (const c of doc.commissions) c.sessions = [];
    const { page, context } = await open({ data: doc });
    assert.equal(await page.locator('#timer-chip [data-action="continue"]').count(), 0);
    await page.locator('#view').focus();
    await page.keyboard.press('c');
    await page.locator('#toast', { hasText: 'Nothing timed yet' }).waitFor();
    assert.deepEqual(await posted(page, 'save'), []);
    await context.close();
  });
});
