// Money as the user types and reads it: amounts in both languages' separators, refusals that
// never touch the stored value, and hourly rates that never mix currencies.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { clearPosted, lastOf, pageSuite, posted } from './harness.js';
import { appDoc, sampleProfile } from './fixtures.js';

const { open } = pageSuite();
const HOUR = 3600000;
const storedPrice = (page, id) => page.evaluate((cid) => window.__tarvelle.state.doc.commissions.find((c) => c.id === cid).price, id);

describe('amount fields', () => {
  // typed → stored (and shown back in the language's format), or refused with the message's words.
  const cases = {
    es: [
      { typed: '12,5', stored: 12.5, shown: '12,50' },
      { typed: '1.234,5', stored: 1234.5, shown: '1234,50' },
      { typed: '12.345,67', stored: 12345.67, shown: '12.345,67' },
      { typed: '12.5', stored: 12.5 },
      { typed: '1.500', stored: 1500 },
      { typed: '40,00 €', stored: 40 },
      { typed: '1 250,5', stored: 1250.5 },
      { typed: '12,,5', refused: 'no es un importe' },
      { typed: '-50', refused: 'no puede ser negativo' },
      { typed: '1e20', refused: 'no es un importe' },
      { typed: '20000000', refused: 'hasta 10.000.000' },
      { typed: '12,555', refused: 'Como mucho 2 decimales' },
      { typed: '', stored: 0, shown: '' },
    ],
    en: [
      { typed: '12.5', stored: 12.5, shown: '12.50' },
      { typed: '1,234.5', stored: 1234.5, shown: '1,234.50' },
      { typed: '1,500', stored: 1500 },
      { typed: '€99.99', stored: 99.99 },
      { typed: '12,5', refused: 'not an amount' },
      { typed: '−3', refused: 'cannot be negative' },
      { typed: 'ten', refused: 'not an amount' },
      { typed: '10000000.01', refused: 'up to 10,000,000' },
    ],
  };
  for (const [lang, list] of Object.entries(cases)) {
    test(`prices typed in ${lang === 'es' ? 'Spanish' : 'English'}: read with its separators, refusals keep the stored price`, async () => {
      const { page, context, errors } = await open({ app: appDoc({ lang }) });
      await page.click('[data-drag="c3"] .card-open');
      const price = page.locator('#detail [data-field="price"]');
      assert.equal(await price.getAttribute('type'), 'text');
      assert.equal(await price.getAttribute('inputmode'), 'decimal');
      let expected = 300;
      for (const c of list) {
        await clearPosted(page);
        await price.fill(c.typed);
        await price.blur();
        if (c.refused) {
          await page.locator('#err-price', { hasText: c.refused }).waitFor();
          assert.equal(await price.getAttribute('aria-invalid'), 'true', c.typed);
          assert.equal(await price.inputValue(), c.typed, 'the refused text stays to be corrected');
          assert.deepEqual(await posted(page, 'save'), [], c.typed);
          assert.equal(await storedPrice(page, 'c3'), expected, c.typed);
          continue;
        }
        expected = c.stored;
        assert.equal(JSON.parse(lastOf(await posted(page, 'save')).json).commissions[2].price, c.stored, c.typed);
        assert.equal(await page.locator('#err-price').innerText(), '', c.typed);
        assert.equal(await price.getAttribute('aria-invalid'), null);
        if (c.shown !== undefined) {
          // Shown again in the language's format once the dialog is drawn anew.
          await page.keyboard.press('Escape');
          await page.click('[data-drag="c3"] .card-open');
          assert.equal(await price.inputValue(), c.shown, c.typed);
        }
      }
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('a payment of 40,5 in Spanish is recorded as 40.5; an unreadable one is refused beside its field', async () => {
    const { page, context } = await open({ app: appDoc({ lang: 'es' }) });
    await page.click('[data-drag="c3"] .card-open');
    const amount = page.locator('[data-form="payment-add"] [name="amount"]');
    await amount.fill('40,5');
    await amount.press('Enter');
    await page.locator('[data-testid="balance"]', { hasText: '259,50' }).waitFor();
    assert.deepEqual(JSON.parse(lastOf(await posted(page, 'save')).json).commissions[2].payments.map((p) => p.amount), [40.5]);
    for (const [typed, words] of [['40,,5', 'no es un importe'], ['', 'Indica el importe'], ['0', 'mayor que cero']]) {
      await clearPosted(page);
      await amount.fill(typed);
      await amount.press('Enter');
      await page.locator('#payment-error', { hasText: words }).waitFor();
      assert.equal(await page.evaluate(() => document.activeElement.name), 'amount', 'the field with the error has the focus');
      assert.equal(await amount.getAttribute('aria-invalid'), 'true');
      assert.deepEqual(await posted(page, 'save'), [], typed);
    }
    await context.close();
  });

  test('hours estimates and the hours of a work day take a decimal comma too', async () => {
    const { page, context } = await open({ app: appDoc({ lang: 'es' }) });
    await page.click('[data-drag="c3"] .card-open');
    await page.fill('#detail [data-field="estimateHours"]', '12,5');
    await page.locator('#detail [data-field="estimateHours"]').blur();
    assert.equal(JSON.parse(lastOf(await posted(page, 'save')).json).commissions[2].estimateHours, 12.5);
    await page.keyboard.press('Escape');
    await page.click('[data-view="settings"]');
    const perDay = page.locator('[data-doc-setting="hoursPerDay"]');
    await perDay.fill('6,5');
    await perDay.blur();
    assert.equal(JSON.parse(lastOf(await posted(page, 'save')).json).settings.hoursPerDay, 6.5);
    await clearPosted(page);
    await perDay.fill('0');
    await perDay.blur();
    await page.locator('#err-hoursPerDay', { hasText: 'más de 0' }).waitFor();
    assert.deepEqual(await posted(page, 'save'), []);
    await context.close();
  });
});

describe('hourly rates', () => {
  /**
   * Delivered: two portraits, one without time; emotes in two currencies; a logo with time and
   * no price. Open: a third portrait with time, which no rate may count.
   */
  function ratesProfile() {
    const doc = sampleProfile();
    const now = Date.now();
    const work = (hours, daysAgo) => [{ start: now - daysAgo * 86400000, end: now - daysAgo * 86400000 + hours * HOUR }];
    const base = { stage: 'delivered', done: true, doneAt: now - 86400000, deadline: '', revisions: [], payments: [], revisionsIncluded: 2, estimateHours: 0 };
    doc.commissions = [
      { ...base, id: 'p1', title: 'Portrait A', client: 'Ana', type: 'portrait', price: 120, currency: 'EUR', sessions: work(7.5, 3) },
      { ...base, id: 'p2', title: 'Portrait B', client: 'Ana', type: 'portrait', price: 495, currency: 'EUR', sessions: [] },
      { ...base, id: 'p3', title: 'Portrait C', client: 'Ana', type: 'portrait', price: 900, currency: 'EUR', sessions: work(1, 2), stage: 'sketch', done: false, doneAt: undefined },
      { ...base, id: 'e1', title: 'Emotes EUR', client: 'Ben', type: 'emote', price: 100, currency: 'EUR', sessions: work(5, 5), payments: [{ id: 'x', date: '2026-01-01', amount: 50 }] },
      { ...base, id: 'e2', title: 'Emotes JPY', client: 'Ken', type: 'emote', price: 100, currency: 'JPY', sessions: work(5, 7) },
      { ...base, id: 'l1', title: 'Logo', client: 'Di', type: 'logo', price: 0, currency: 'EUR', sessions: work(2.5, 9) },
    ];
    return doc;
  }

  test('per type: only delivered commissions with time and a price count, and each currency has its own rate', async () => {
    const { page, context, errors } = await open({ data: ratesProfile() });
    await page.click('[data-view="insight"]');
    const table = page.locator('.panel', { has: page.getByRole('heading', { name: 'Hours and rate per type' }) });
    const rateOf = async (type) => table.locator('tr', { has: page.getByRole('cell', { name: type, exact: true }) }).locator('td').last().innerText();
    // 120 € over 7.5 h; neither the portrait without time nor the open one counts.
    assert.equal(await rateOf('Portrait'), '€16.00/h');
    // 100 € over 5 h and ¥100 over 5 h, side by side, never added.
    assert.equal(await rateOf('Emotes'), '€20.00/h · JP¥20/h');
    // Work without a price has no rate.
    assert.equal(await rateOf('Logo'), '—');
    // Overall, per currency: (120 + 100) € over 7.5 + 5 h = €17.60/h; ¥100 over 5 h.
    assert.equal(await page.locator('[data-testid="overall-rate"]').innerText(), '€17.60/h · JP¥20/h');
    assert.match(await table.locator('thead').innerText(), /Effective hourly rate/);
    // The per-commission figure agrees with the per-type one for the same 7.5 hours; open work has none.
    await page.locator('.chart title', { hasText: 'Portrait A: 7.5 h · €16.00/h' }).waitFor({ state: 'attached' });
    await page.locator('.chart title', { hasText: 'Portrait C: 1.0 h · —' }).waitFor({ state: 'attached' });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('rates in four currencies wrap between currencies instead of running out of the table', async () => {
    const doc = ratesProfile();
    for (const [i, currency] of ['USD', 'GBP'].entries()) doc.commissions.push({ ...doc.commissions.find((c) => c.id === 'e1'), id: `m${i}`, currency, price: 12345.67 });
    const { page, context } = await open({ data: doc, viewport: { width: 1280, height: 800 } });
    await page.click('[data-view="insight"]');
    const wrap = page.locator('.panel', { has: page.getByRole('heading', { name: 'Hours and rate per type' }) }).locator('.table-wrap');
    const cell = wrap.locator('tr', { hasText: 'Emotes' }).locator('td').last();
    assert.equal((await cell.innerText()).split(' · ').length, 4);
    const scroll = await wrap.evaluate((el) => el.scrollWidth - el.clientWidth);
    assert.ok(scroll <= 1, `the table scrolls sideways by ${scroll}px`);
    await context.close();
  });

  test('the earnings chart writes its figures in the interface language, short enough for a column', async () => {
    const doc = sampleProfile();
    // Paid this month (the fixed clock's) and the month before; the sample's own payments go.
    for (const c of doc.commissions) c.payments = [];
    doc.commissions[0].payments = [{ id: 'a', date: '2026-03-05', amount: 10000, kind: 'deposit' }];
    doc.commissions[2].payments = [{ id: 'b', date: '2026-02-10', amount: 1234.5, kind: 'deposit' }, { id: 'c', date: '2026-02-11', amount: 850, kind: 'deposit' }];
    const cases = [['en', [/^2\.1k$/i, /^10k$/i], '€10,000.00'], ['es', [/^2,1\smil$/, /^10\smil$/], '10.000,00\u00a0€']];
    for (const [lang, labels, full] of cases) {
      const { page, context } = await open({ data: doc, app: appDoc({ lang }), clock: new Date(2026, 2, 18, 12).getTime() });
      await page.click('[data-view="insight"]');
      const chart = page.locator('svg.chart.columns').first();
      await chart.waitFor();
      const shown = await chart.locator('text.chart-value').allTextContents();
      assert.equal(shown.length, 2, lang);
      shown.forEach((text, i) => assert.match(text, labels[i], lang));
      // The whole amount is in the column's own title.
      assert.ok((await chart.locator('title').allTextContents()).some((x) => x.endsWith(full)), lang);
      await context.close();
    }
  });

  test('a commission without a currency of its own counts in the profile\'s, everywhere', async () => {
    const doc = sampleProfile();
    doc.settings.currency = 'USD';
    for (const c of doc.commissions) {
      delete c.currency;
      c.payments = [];
    }
    const today = new Date();
    const todayText = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}-${String(today.getDate()).padStart(2, '0')}`;
    doc.commissions[0].payments = [{ id: 'p1', date: todayText, amount: 40, kind: 'deposit' }];
    const { page, context } = await open({ data: doc });
    await page.click('[data-view="insight"]');
    assert.match(await page.locator('.stats.cards').innerText(), /Paid this month\s+US\$40\.00/);
    await page.click('[data-view="list"]');
    const row = page.locator('.list-table tbody tr', { has: page.locator('[data-c="c1"]') });
    assert.match(await row.innerText(), /US\$120\.00\s+US\$40\.00\s+US\$80\.00/);
    await page.click('[data-view="board"]');
    assert.equal(await page.locator('[data-drag="c1"] .balance').innerText(), 'US$80.00');
    await page.click('[data-view="clients"]');
    await page.click('.client-row >> nth=0');
    assert.match(await page.locator('.client-detail .stats').innerText(), /US\$40\.00/);
    await page.click('[data-view="board"]');
    await page.click('[data-drag="c1"] .card-open');
    assert.equal(await page.locator('#detail [data-testid="paid"]').innerText(), 'Paid US$40.00 of US$120.00');
    await context.close();
  });
});
