// What the money fields refuse, beside the field and without changing anything stored, and
// documents of earlier versions that open and save as they were.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { clearPosted, lastOf, pageSuite, posted } from './harness.js';
import { appDoc, sampleProfile } from './fixtures.js';

const { open } = pageSuite();
const stored = (page) => page.evaluate(() => JSON.parse(JSON.stringify(window.__tarvelle.state.doc)));

test('an unknown currency code is refused beside its field wherever a currency is typed', async () => {
  const { page, context, errors } = await open({ app: appDoc({ lang: 'en' }) });
  const before = await stored(page);
  // where, how to get there, the field, its message box.
  const PLACES = [
    ['commission', async () => { await page.click('[data-drag="c3"] .card-open'); }, '#detail [data-field="currency"]', '#detail #err-currency'],
    ['client', async () => { await page.keyboard.press('Escape'); await page.click('[data-view="clients"]'); await page.click('.client-row:has-text("Cy Lindqvist")'); },
      '[data-client-field="currency"]', '#err-client-currency'],
    ['profile', async () => { await page.click('[data-view="settings"]'); }, '[data-doc-setting="currency"]', '#view #err-currency'],
  ];
  for (const [where, go, field, box] of PLACES) {
    await go();
    for (const [typed, words] of [['POR', 'POR is not a currency code'], ['E1R', 'three-letter currency code']]) {
      await clearPosted(page);
      await page.fill(field, typed);
      await page.locator(field).blur();
      await page.locator(box, { hasText: words }).waitFor();
      assert.equal(await page.locator(field).getAttribute('aria-invalid'), 'true', `${where} ${typed}`);
      assert.equal(await page.locator(field).inputValue(), typed, `${where}: the refused text stays to be corrected`);
      assert.deepEqual(await posted(page, 'save'), [], `${where} ${typed}`);
    }
    // A known one is taken, and the message goes.
    await page.fill(field, 'chf');
    await page.locator(field).blur();
    await page.locator(`${field}:not([aria-invalid])`).waitFor();
    assert.equal(await page.locator(box).textContent(), '', where);
    assert.ok((await posted(page, 'save')).length > 0, where);
  }
  const after = await stored(page);
  assert.deepEqual([after.commissions[2].currency, after.clients[2].currency, after.settings.currency], ['CHF', 'CHF', 'CHF']);
  assert.equal(before.commissions[2].currency, 'EUR');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a document of an earlier version saves as it was, but for what the user changed', async () => {
  const doc = sampleProfile();
  // Written before fees, methods and kept documents: a payment without them, an odd stored
  // currency code, and an invoice issued without a copy of itself.
  doc.commissions[1].currency = 'POR';
  doc.invoicing = { name: 'Mara', prefix: '', next: 2, issued: [{ number: '0001', kind: 'invoice', scope: 'c:c5', date: '2026-01-10', at: 1 }] };
  const original = JSON.parse(JSON.stringify(doc));
  const { page, context, errors } = await open({ data: doc, app: appDoc({ lang: 'en' }) });
  for (const view of ['insight', 'reports', 'clients', 'settings', 'list', 'board']) await page.click(`[data-view="${view}"]`);
  await page.click('[data-drag="c3"] .card-open');
  await page.fill('#detail [data-field="price"]', '310');
  await page.locator('#detail [data-field="price"]').blur();
  const saved = JSON.parse(lastOf(await posted(page, 'save')).json);
  // What a save itself moves on.
  for (const x of [saved, original]) { delete x.updatedAt; delete x.sync; for (const c of x.commissions) delete c.updatedAt; }
  original.commissions[2].price = 310;
  assert.deepEqual(saved, original);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a payment takes a fee as an amount or a percentage of it, and a method; a fee that cannot be is refused', async () => {
  const { page, context, errors } = await open({ app: appDoc({ lang: 'en' }) });
  await page.click('[data-drag="c3"] .card-open');
  const form = page.locator('[data-form="payment-add"]');
  const pay = async (amount, fee, method = '') => {
    await clearPosted(page);
    await form.locator('[name="amount"]').fill(amount);
    await form.locator('[name="fee"]').fill(fee);
    await form.locator('[name="method"]').fill(method);
    await form.locator('[name="amount"]').press('Enter');
  };
  // amount, fee typed, method → the payment stored (without the members not given).
  const TAKEN = [
    ['100', '5 %', 'Card', { amount: 100, fee: 5, method: 'Card' }],
    ['20', '2.9%', '', { amount: 20, fee: 0.58 }],
    ['30', '1.25', ' Bank transfer ', { amount: 30, fee: 1.25, method: 'Bank transfer' }],
    ['10', '', '', { amount: 10 }],
  ];
  for (const [i, [amount, fee, method, expected]] of TAKEN.entries()) {
    await pay(amount, fee, method);
    await page.waitForFunction((n) => window.__tarvelle.state.doc.commissions[2].payments.length === n, i + 1);
    const stored = JSON.parse(lastOf(await posted(page, 'save')).json).commissions[2].payments.find((p) => p.amount === Number(amount));
    const { id, date, kind, ...rest } = stored;
    assert.deepEqual(rest, expected, `${amount} with ${fee}`);
  }
  // 160 paid in all, 6.83 of it in fees.
  await page.locator('#detail [data-testid="fees"]', { hasText: /^Fees €6\.83 · net €153\.17$/ }).waitFor();
  const REFUSED = [
    ['50', '60', 'cannot be more than its payment (€50.00)'],
    ['50', '101 %', 'cannot be more than its payment (€50.00)'],
    ['50', 'five %', 'not a percentage'],
    ['50', '-3', 'cannot be negative'],
    ['50', '1.234', 'At most 2 decimals'],
  ];
  for (const [amount, fee, words] of REFUSED) {
    await pay(amount, fee);
    await page.locator('#payment-error', { hasText: words }).waitFor();
    assert.equal(await page.locator('[data-form="payment-add"] [name="fee"]').getAttribute('aria-invalid'), 'true', fee);
    await page.waitForFunction(() => document.activeElement.name === 'fee', null, { timeout: 3000 });
    assert.deepEqual(await posted(page, 'save'), [], fee);
  }
  assert.equal(await page.evaluate(() => window.__tarvelle.state.doc.commissions[2].payments.length), 4);
  assert.deepEqual(await page.locator('#payment-methods option').evaluateAll((list) => list.map((o) => o.value)), ['Bank transfer', 'Card', 'Payment platform', 'Cash']);
  assert.deepEqual(errors, []);
  await context.close();
});
