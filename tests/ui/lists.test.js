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
    // Wide enough for every column (narrower windows leave the type out).
    const { page, context, errors } = await open({ viewport: { width: 1600, height: 900 } });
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
    const sunday = localDate(now, (7 - weekday) % 7);
    const nextMonday = localDate(now, ((7 - weekday) % 7) + 1);
    const doc = sampleProfile(now);
    const set = (id, deadline, done = false) => Object.assign(doc.commissions.find((c) => c.id === id), { deadline, done });
    set('c1', localDate(now, -1)); // late: its own filter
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

describe('thousands of commissions', () => {
  /** 2,000 commissions with a session each: 1,800 delivered long ago, 200 open over five stages. */
  function manyProfile(count = 2000) {
    const doc = sampleProfile();
    const stages = ['queued', 'sketch', 'lineart', 'colour', 'review'];
    const now = Date.now();
    doc.commissions = Array.from({ length: count }, (_, i) => {
      const done = i < count * 0.9;
      const start = now - (count - i) * 3 * 3600000;
      return {
        id: `n${i}`, title: `Commission number ${i}`, client: `Client ${i % 50}`, type: 'portrait', price: 100, currency: 'EUR',
        stage: done ? 'delivered' : stages[i % 5], deadline: localDate(now, (i % 60) - 20), done, ...(done ? { doneAt: now - (count - i) * DAY } : {}),
        payments: [], revisions: [], revisionsIncluded: 2, sessions: [{ start, end: start + 3600000, stage: 'sketch' }], createdAt: now - (count - i) * DAY,
      };
    });
    doc.clients = [];
    return doc;
  }
  const inPage = (page, selector) => page.locator(selector).count();

  test('the list draws only rows near its visible part; search finds any of them', async () => {
    const { page, context, errors } = await open({ data: manyProfile() });
    await showList(page, 'all', 2000);
    assert.ok(await inPage(page, '#view tbody tr[data-vid]') < 150, 'rows in the page');
    assert.equal(await page.locator('#view table').getAttribute('aria-rowcount'), String(2000 + 1 + 1));
    // Far down the sorted list, and long delivered: found by the search box.
    await page.fill('#search', 'commission number 1234');
    await page.locator('#view tbody [data-action="open"]', { hasText: 'Commission number 1234' }).waitFor();
    assert.equal(await inPage(page, '#view tbody tr[data-vid]'), 1);
    // Scrolled to the end, the last rows are drawn and the totals stay in sight.
    await page.fill('#search', '');
    await page.locator('#list-count', { hasText: '2000 commissions' }).waitFor();
    await page.locator('[data-scroll="list"]').evaluate((el) => { el.scrollTop = el.scrollHeight; });
    const lastTitle = await page.evaluate(() => window.__tarvelle.state.doc.commissions.slice().sort((a, b) => (a.deadline < b.deadline ? -1 : a.deadline > b.deadline ? 1 : a.createdAt - b.createdAt)).pop().title);
    await page.locator('#view tbody [data-action="open"]', { hasText: new RegExp(`^${lastTitle}$`) }).waitFor();
    assert.ok(await page.locator('tfoot tr').first().isVisible());
    assert.ok(await inPage(page, '#view tbody tr[data-vid]') < 150);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('keyboard: arrows and Tab walk the list past the rows drawn at first', async () => {
    const { page, context } = await open({ data: manyProfile() });
    await showList(page, 'all', 2000);
    const order = await page.evaluate(() => [...window.__tarvelle.state.doc.commissions].sort((a, b) => (a.deadline < b.deadline ? -1 : a.deadline > b.deadline ? 1 : a.createdAt - b.createdAt)).map((c) => c.title));
    const focused = () => page.evaluate(() => {
      const el = document.activeElement;
      const row = el.closest('tr[data-vi]');
      return { row: row ? Number(row.dataset.vi) : null, action: el.dataset.action || el.tagName, title: row ? row.querySelector('[data-action="open"]').textContent : '' };
    });
    await page.locator('#view tbody [data-action="open"]').first().focus();
    for (let i = 0; i < 150; i++) await page.keyboard.press('ArrowDown');
    assert.deepEqual(await focused(), { row: 150, action: 'open', title: order[150] });
    for (let i = 0; i < 20; i++) await page.keyboard.press('ArrowUp');
    assert.deepEqual(await focused(), { row: 130, action: 'open', title: order[130] });
    // Tab goes through each row's controls in turn and never leaves the rows for the totals.
    let last = 130;
    for (let i = 0; i < 240; i++) {
      await page.keyboard.press('Tab');
      const now = await focused();
      assert.ok(now.row !== null && now.row >= last && now.row <= last + 1, `Tab ${i}: ${JSON.stringify(now)} after row ${last}`);
      last = now.row;
    }
    assert.ok(last > 190, `reached row ${last}`);
    assert.equal((await focused()).title, order[last]);
    assert.ok(await inPage(page, '#view tbody tr[data-vid]') < 150);
    await context.close();
  });

  test('a busy calendar day shows two deliveries and "+N more", which unfolds the rest and folds back', async () => {
    const { page, context, errors } = await open({ data: manyProfile() });
    await page.click('[data-view="calendar"]');
    const today = page.locator('.day.is-today');
    await today.waitFor();
    // Today: the deadline of n1820, open and due 1820 % 60 - 20 = 0 days from now.
    const day = await page.evaluate(() => window.__tarvelle.state.doc.commissions.find((c) => c.id === 'n1820').deadline);
    // About 33 of the 2,000 are due each day of the window the profile spreads them over.
    const due = await page.evaluate((d) => window.__tarvelle.state.doc.commissions.filter((c) => c.deadline === d), day);
    assert.ok(due.length > 20, `${due.length} due today`);
    const rows = await page.locator('.calendar .day').evaluateAll((days) => days.map((el) => el.querySelectorAll('.chip').length));
    assert.ok(Math.max(...rows) <= 3, `a day draws ${Math.max(...rows)} chips`);
    const more = today.locator('[data-action="day-more"]');
    assert.equal(await today.locator('[data-action="open"]').count(), 2);
    assert.equal(await more.innerText(), `+${due.length - 2} more`);
    assert.equal(await more.getAttribute('aria-label'), `Show all ${due.length} due ${await page.evaluate(() => document.querySelector('.day.is-today').getAttribute('aria-label'))}`);
    // Open work comes first on a day; its chips name what is due.
    const openTitles = due.filter((c) => !c.done).map((c) => c.title);
    assert.ok(openTitles.includes(await today.locator('[data-action="open"]').first().innerText()));

    await more.focus();
    await page.keyboard.press('Enter');
    await today.locator('[data-action="open"]').nth(due.length - 1).waitFor();
    assert.deepEqual((await today.locator('[data-action="open"]').allInnerTexts()).sort(), due.map((c) => c.title).sort());
    assert.equal(await page.evaluate(() => document.activeElement.closest('.day')?.dataset.day), day);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.action), 'open', 'the keyboard goes on at the first delivery unfolded');

    await more.click();
    await today.locator('[data-action="day-more"][aria-expanded="false"]').waitFor();
    assert.equal(await today.locator('[data-action="open"]').count(), 2);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.action), 'day-more');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the board leaves old deliveries out until asked for; search and arrows find them', async () => {
    const { page, context } = await open({ data: manyProfile() });
    const delivered = '[data-drop="delivered"]';
    await page.locator(`${delivered} .older-toggle`, { hasText: 'Show 1800 older deliveries' }).waitFor();
    assert.equal(await inPage(page, `${delivered} [data-drag]`), 0);
    assert.ok(await inPage(page, '#view [data-drag]') < 120, 'cards in the page');
    await page.fill('#search', 'number 1717');
    await page.locator(`${delivered} .card-title`, { hasText: /^Commission number 1717$/ }).waitFor();
    await page.fill('#search', '');
    await page.locator(`${delivered} .older-toggle`).click();
    await page.locator(`${delivered} .count`, { hasText: '1800' }).waitFor();
    assert.ok(await inPage(page, `${delivered} [data-drag]`) < 40, 'delivered cards in the page');
    await page.locator(`${delivered} .card-open`).first().focus();
    for (let i = 0; i < 100; i++) await page.keyboard.press('ArrowDown');
    const at = await page.evaluate(() => Number(document.activeElement.closest('[data-vi]').dataset.vi));
    assert.equal(at, 100);
    assert.ok(await inPage(page, `${delivered} [data-drag]`) < 40);
    await page.locator(`${delivered} .older-toggle`, { hasText: 'Hide older deliveries' }).click();
    await page.locator(`${delivered} .count`, { hasText: /^0$/ }).waitFor();
    await context.close();
  });
});
