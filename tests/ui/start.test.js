// The first look and the running timer: the empty profile's start, the timer chip, the label
// the tray shows, and a layout that keeps long titles, charts and narrow windows in order.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { clearPosted, holdClock, lastOf, pageSuite, posted } from './harness.js';
import { appDoc, busyProfile, sampleProfile } from './fixtures.js';

const { open } = pageSuite();

test('an empty profile starts with a short guide that goes once there is a commission', async () => {
  const empty = { ...sampleProfile(), commissions: [], clients: [] };
  const { page, context, errors } = await open({ data: empty });
  const guide = page.locator('.start-guide');
  await guide.getByRole('heading', { name: 'Add your first commission' }).waitFor();
  const text = await guide.innerText();
  assert.match(text, /stages of your work, from Queued to Delivered/);
  assert.match(text, /top right, and in the notification area/);
  await guide.getByRole('button', { name: 'Add a commission' }).click();
  assert.equal(await page.evaluate(() => document.activeElement.id), 'q-title');
  await page.keyboard.type('First job');
  await page.keyboard.press('Enter');
  await guide.waitFor({ state: 'detached' });
  assert.deepEqual(errors, []);
  await context.close();
});

test('the timer chip shows the running session, with the commission\'s total beside it', async () => {
  const { page, context } = await open();
  await page.clock.install();
  await holdClock(page);
  await page.click('[data-action="timer"][data-c="c1"]');
  await page.clock.runFor(1100);
  // 3 h 30 min were recorded before this session started.
  assert.equal(await page.locator('#elapsed').innerText(), '0:00:01');
  assert.equal(await page.locator('#chip-total').innerText(), '3:30:01');
  assert.match(await page.locator('.chip-total').innerText(), /in all/);
  const size = await page.evaluate(() => [parseFloat(getComputedStyle(document.getElementById('elapsed')).fontSize), parseFloat(getComputedStyle(document.getElementById('chip-total')).fontSize)]);
  assert.ok(size[1] < size[0], 'the total is the smaller text');
  await context.close();
});

describe('the label the tray shows for a run', () => {
  const long = 'Full-body illustration of a dragon knight in the rain, with a detailed castle background and two companions';
  // title, client → the run's "name": the title first, then the client, within 64 UTF-16 units.
  const cases = [
    { title: 'Dragon portrait', client: 'Ana Torres', name: 'Dragon portrait — Ana Torres' },
    { title: 'Logo', client: '', name: 'Logo' },
    { title: '', client: 'Ana Torres', name: 'Untitled commission — Ana Torres' },
    { title: long, client: 'Marisol Echeverría Gutiérrez de la Fuente', starts: 'Full-body illustration of a dragon', has: '… — Marisol Echeverría', ends: '…' },
    { title: `${'🐉'.repeat(40)}`, client: 'Ana', ends: '… — Ana' },
  ];
  test('title then client, cut to fit at whole characters', async () => {
    const data = sampleProfile();
    data.commissions = cases.map((c, i) => ({ ...data.commissions[2], id: `t${i}`, title: c.title, client: c.client, clientId: null }));
    const { page, context } = await open({ data });
    for (const [i, c] of cases.entries()) {
      await clearPosted(page);
      await page.click(`[data-action="timer"][data-c="t${i}"]`);
      const { name } = lastOf(await posted(page, 'save')).run;
      assert.ok(name.length <= 64, `${name.length} units: ${name}`);
      assert.ok(!/[\ud800-\udbff]$|[\ud800-\udbff](?![\udc00-\udfff])/.test(name), 'no half of a character');
      if (c.name) assert.equal(name, c.name);
      if (c.starts) assert.ok(name.startsWith(c.starts), name);
      if (c.ends) assert.ok(name.endsWith(c.ends), name);
      if (c.has) assert.ok(name.includes(c.has), name);
    }
    await context.close();
  });
});

describe('layout', () => {
  test('long titles keep to a few lines on cards and in the list', async () => {
    const { page, context } = await open();
    const card = page.locator('[data-drag="c3"]');
    const before = await card.boundingBox();
    const title = 'A very long commission title '.repeat(6).trim();
    await page.click('[data-drag="c3"] .card-open');
    await page.fill('#detail [data-field="title"]', title);
    await page.keyboard.press('Escape');
    await card.locator('.card-title', { hasText: 'A very long' }).waitFor();
    const after = await card.boundingBox();
    // At most two more lines than the one-line title: the rest is cut, whole in the dialog and the name.
    assert.ok(after.height - before.height < 50, `the card grew by ${after.height - before.height}px`);
    assert.ok(Math.abs(after.width - before.width) < 2, 'cards keep the column width');
    assert.equal(await card.locator('.card-open').getAttribute('aria-label'), `Open ${title}`);
    await page.click('[data-view="list"]');
    const row = page.locator('tbody tr', { has: page.locator('[data-c="c3"]') });
    assert.ok((await row.boundingBox()).height < 90, 'the list row stays low');
    await context.close();
  });

  test('every chart writes its text at the same size', async () => {
    const { page, context } = await open({ data: busyProfile() });
    await page.click('[data-view="insight"]');
    await page.locator('svg.chart').nth(3).waitFor();
    const sizes = await page.evaluate(() => [...document.querySelectorAll('svg.chart')].map((svg) => svg.querySelector('text').getBoundingClientRect().height));
    assert.ok(sizes.length >= 4);
    assert.ok(Math.max(...sizes) / Math.min(...sizes) < 1.2, `text heights ${sizes.map((x) => x.toFixed(1)).join(', ')}`);
    await context.close();
  });

  /** The busy profile with work in four currencies, the timer running on a long title. */
  function crowdedProfile() {
    const data = busyProfile();
    const active = data.commissions.filter((c) => !c.done);
    active[2].currency = 'JPY';
    active[2].price = 37000;
    active[3].currency = 'GBP';
    active[0].title = 'Portrait of Señora Ximena with her three cats in a Victorian garden at dusk';
    data.running = { id: active[0].id, start: Date.now() - 40 * 60000 };
    return data;
  }

  // The default window and the smallest one, in both languages.
  for (const [width, height, lang] of [[1280, 820, 'en'], [1280, 820, 'es'], [860, 580, 'en'], [860, 580, 'es']]) {
    test(`at ${width} x ${height} in ${lang} the list shows readable titles, its balance, payment and timer columns, and the chip stays on one line`, async () => {
      const data = crowdedProfile();
      const { page, context } = await open({ app: appDoc({ lang }), data, viewport: { width, height } });
      const taken = data.commissions.filter((c) => !c.done).length;
      if (width < 1100) {
        await page.locator('#slots .slots-short', { hasText: `${taken}/5` }).waitFor();
        assert.match(await page.locator('#slots').getAttribute('title'), lang === 'en' ? /of 5 slots taken/ : /de 5 plazas ocupadas/);
      }
      await page.click('[data-view="list"]');
      await page.locator('.table-wrap tbody .timer-btn').first().waitFor();
      const box = await page.evaluate(() => {
        const wrap = document.querySelector('.table-wrap');
        const right = (sel) => Math.max(...[...document.querySelectorAll(sel)].map((el) => el.getBoundingClientRect().right));
        const chip = document.getElementById('timer-chip').getBoundingClientRect();
        const search = document.querySelector('#search').getBoundingClientRect();
        const title = document.querySelector('tbody .title-cell');
        return { scroll: wrap.scrollWidth - wrap.clientWidth, timer: right('tbody .timer-btn'), payment: right('tbody .badge.pay'), w: innerWidth,
          chipTop: chip.top, chipH: chip.height, searchTop: search.top, titleW: title.getBoundingClientRect().width, titleH: title.querySelector('.link').getBoundingClientRect().height };
      });
      assert.ok(box.scroll <= 1, `the list scrolls sideways by ${box.scroll}px`);
      assert.ok(box.timer <= box.w && box.payment <= box.w, JSON.stringify(box));
      // A title column squeezed to a few letters a line is as good as hidden.
      assert.ok(box.titleW >= 90, `the title column is ${box.titleW}px wide`);
      assert.ok(box.titleH < 50, `the long title takes ${box.titleH}px`);
      assert.ok(box.chipTop < box.searchTop + 10 && box.chipH < 44, `the chip wraps (${JSON.stringify(box)})`);
      await context.close();
    });
  }
});

test('Spanish texts of the start and the chip are all there', async () => {
  const empty = { ...sampleProfile(), commissions: [] };
  const { page, context } = await open({ app: appDoc({ lang: 'es' }), data: empty });
  await page.locator('.start-guide').getByRole('heading', { name: 'Añade tu primer encargo' }).waitFor();
  assert.deepEqual(await page.evaluate(() => [...window.__tarvelle.missingTexts]), []);
  await context.close();
});
