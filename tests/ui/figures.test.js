// Each money figure has one definition, and every view shows it with the same name and value:
// checked on one small document whose expected figures are worked out by hand below.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { pageSuite } from './harness.js';
import { appDoc } from './fixtures.js';

const { open } = pageSuite();
const at = (y, m, d, h = 12, min = 0) => new Date(y, m - 1, d, h, min).getTime();
const HOUR = 3600000;
const TODAY = at(2026, 5, 20);

/**
 * May 2026, by hand (today is 20 May):
 *  Mural   Ana EUR 500, delivered 10 May, 10 h; paid 200 (fee 10) on 2 May and 300 on 12 May.
 *          earned 500 − 10 = 490; rate 490 / 10 h = €49.00/h.
 *  Badge   Ana EUR 120, delivered 15 May, 4 h, unpaid: earned 120, outstanding 120, €30.00/h.
 *  Logo    Ana EUR 400, open, 2.75 h of sketches, 100 deposit on 3 May: 300 still to be paid on
 *          open work, and no rate (unfinished work never has one: not 400 / 2.75 h).
 *  Print   Ana EUR 90, delivered 20 April, 2 h, unpaid: outstanding 90; counts in rates of all
 *          time (90 / 2 h), not in May's.
 *  Emotes  Ben USD 155, open, one minute worked, 155 of deposits (the first, 100, at 0.80 € a
 *          dollar): no rate (not 155 $ / 1 min).
 *  Sticker Ben USD 60, delivered and paid 18 May, no time: earned 60, no rate.
 *  Card    Cy EUR 50, paid in November 2025 and delivered in December: nothing of 2026.
 */
function mayProfile() {
  const c = (id, fields) => ({ id, title: id, client: 'Ana', clientId: 'k1', type: 'illustration', price: 0, currency: 'EUR', stage: 'sketch', deadline: '', done: false,
    payments: [], sessions: [], revisions: [], revisionsIncluded: 2, createdAt: at(2026, 4, 1), ...fields });
  const work = (start, hours) => [{ start, end: start + hours * HOUR, stage: 'sketch' }];
  const delivered = (y, m, d) => ({ done: true, doneAt: at(y, m, d, 18), stage: 'delivered' });
  return {
    schema: 1, name: 'Personal', stages: ['queued', 'sketch', 'delivered'].map((id) => ({ id })),
    clients: [{ id: 'k1', name: 'Ana', contact: '', notes: '', currency: 'EUR' }, { id: 'k2', name: 'Ben', contact: '', notes: '', currency: 'USD' }],
    commissions: [
      c('Mural', { price: 500, ...delivered(2026, 5, 10), sessions: work(at(2026, 5, 4, 9), 10),
        payments: [{ id: 'p1', date: '2026-05-02', amount: 200, fee: 10, kind: 'deposit' }, { id: 'p2', date: '2026-05-12', amount: 300, kind: 'instalment' }] }),
      c('Badge', { price: 120, ...delivered(2026, 5, 15), sessions: work(at(2026, 5, 14, 9), 4) }),
      c('Logo', { type: 'logo', price: 400, sessions: work(at(2026, 5, 16, 9), 2.75), payments: [{ id: 'p3', date: '2026-05-03', amount: 100, kind: 'deposit' }] }),
      c('Print', { price: 90, ...delivered(2026, 4, 20), sessions: work(at(2026, 4, 18, 9), 2) }),
      c('Emotes', { client: 'Ben', clientId: 'k2', type: 'emote', price: 155, currency: 'USD', sessions: work(at(2026, 5, 6, 9), 1 / 60),
        payments: [{ id: 'p4', date: '2026-05-05', amount: 100, rate: 0.8, kind: 'deposit' }, { id: 'p5', date: '2026-05-07', amount: 55, kind: 'deposit' }] }),
      c('Sticker', { client: 'Ben', clientId: 'k2', type: 'emote', price: 60, currency: 'USD', ...delivered(2026, 5, 18),
        payments: [{ id: 'p6', date: '2026-05-18', amount: 60, kind: 'instalment' }] }),
      c('Card', { client: 'Cy', clientId: null, price: 50, ...delivered(2025, 12, 1), payments: [{ id: 'p7', date: '2025-11-20', amount: 50, kind: 'deposit' }] }),
    ],
    settings: { slots: 5, hoursPerDay: 4, workdays: [1, 2, 3, 4, 5], currency: 'EUR' },
    running: null, updatedAt: TODAY, sync: { dirty: false },
  };
}

const cells = (page, selector) => page.locator(selector).evaluateAll((rows) => rows.map((r) => [...r.children].map((x) => x.textContent.trim())));

describe('money figures', () => {
  test('every view shows each figure by its one definition (delivered, open, fee, currency, no hours)', async () => {
    const { page, context, errors } = await open({ data: mayProfile(), app: appDoc(), clock: TODAY });
    const text = (selector) => page.locator(selector).innerText();
    // place, what is read, what it must say.
    const INSIGHT = [
      ['paid this month: every payment dated in May, gross', '[data-testid="paid-month"]', '€600.00 · US$215.00'],
      ['earned this month: Mural 490 (less its fee) + Badge 120; Sticker 60', '[data-testid="earned-month"]', '€610.00 · US$60.00'],
      ['outstanding: Badge 120 + Print 90, never open work', '[data-testid="outstanding"]', '€210.00'],
      ['open work apart: Logo 400 − 100', '[data-testid="open-unpaid"]', 'Still to be paid on open work: €300.00'],
      ['rate of all delivered work with time: (490 + 120 + 90) / 16 h; none in USD', '[data-testid="overall-rate"]', '€43.75/h'],
    ];
    await page.click('[data-view="insight"]');
    for (const [what, selector, expected] of INSIGHT) assert.equal(await text(selector), expected, `Insight, ${what}`);
    const bars = await page.locator('.chart title').allTextContents();
    for (const bar of ['Mural: 10.0 h · €49.00/h', 'Badge: 4.0 h · €30.00/h', 'Logo: 2.8 h · —', 'Emotes: 0.0 h · —']) assert.ok(bars.includes(bar), `${bar} in ${bars}`);

    // Reports, May by client. Ana's hours are May's (10 + 4 + 2.75); her rate takes the work
    // delivered in May: (490 + 120) / 14 h. Ben's minute gives no rate at all.
    await page.click('[data-view="reports"]');
    await page.selectOption('[data-report="period"]', 'this-month');
    await page.locator('#report-range[data-from="2026-05-01"]').waitFor();
    const ana = ['4', '16.75', '€610.00', '€600.00', '€10.00', '€590.00', '€210.00', '€300.00', '€43.57/h'];
    const ben = ['2', '0.02', 'US$60.00', 'US$215.00', 'US$0.00', 'US$215.00', 'US$0.00', 'US$0.00', '—'];
    // No rate for May's other dollars: those figures of the combined total say so instead.
    const NO_USD = 'No USD rate for May 2026';
    assert.deepEqual(await cells(page, '.report-table tbody tr, .report-table tfoot tr'), [
      ['Ana', 'EUR', ...ana], ['Ben', 'USD', ...ben], ['Total', 'EUR', ...ana], ['Total', 'USD', ...ben],
      ['Total in EUR, converted', 'EUR', '6', '16.77', NO_USD, NO_USD, '€10.00', NO_USD, '€210.00', '€300.00', '€43.57/h'],
    ]);
    assert.deepEqual(await cells(page, '.report-table thead tr'), [['Client', 'Currency', 'Commissions', 'Hours', 'Earned', 'Paid', 'Fees', 'Net', 'Outstanding', 'To be paid on open work', 'Effective hourly rate']]);

    // Clients: everything so far (the Print's April delivery too), so the rate is Insight's.
    const CLIENTS = [
      ['Ana', { paid: '€600.00', earned: '€700.00', outstanding: '€210.00', openUnpaid: '€300.00', rate: '€43.75/h' }],
      ['Ben', { paid: 'US$215.00', earned: 'US$60.00', outstanding: 'US$0.00', rate: '—' }],
    ];
    await page.click('[data-view="clients"]');
    for (const [name, figures] of CLIENTS) {
      await page.click(`.client-row:has-text("${name}")`);
      await page.locator('#client-h', { hasText: name }).waitFor();
      for (const [figure, expected] of Object.entries(figures)) assert.equal(await text(`[data-testid="client-${figure}"]`), expected, `${name}, ${figure}`);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the names and the help say the same in Spanish', async () => {
    const { page, context } = await open({ data: mayProfile(), app: appDoc({ lang: 'es' }), clock: TODAY });
    await page.click('[data-view="insight"]');
    await page.locator('[data-testid="paid-month"]').waitFor();
    const cards = await page.locator('.stats.cards dt').allInnerTexts();
    for (const name of ['Cobrado este mes', 'Ganado este mes', 'Pendiente', 'Tarifa efectiva por hora']) assert.ok(cards.includes(name), `${name} in ${cards}`);
    assert.equal(await page.locator('[data-testid="outstanding"]').innerText(), '210,00\u00a0€');
    assert.match(await page.locator('[data-testid="open-unpaid"]').innerText(), /^Por cobrar de encargos abiertos: 300,00\s€$/);
    const help = page.locator('[data-testid="figures-help"]');
    await help.locator('summary', { hasText: 'Cómo se cuentan las cifras' }).click();
    const said = await help.innerText();
    for (const words of ['Cobrado', 'pagos recibidos', 'Ganado', 'trabajo entregado', 'Pendiente', 'encargos abiertos', 'todas sus horas']) assert.ok(said.includes(words), `${words} in ${said}`);
    await page.click('[data-view="reports"]');
    assert.ok(await page.locator('[data-testid="figures-help"] summary', { hasText: 'Cómo se cuentan las cifras' }).isVisible());
    assert.deepEqual(await page.evaluate(() => [...window.__tarvelle.missingTexts]), []);
    await context.close();
  });

  test('the combined total converts at the rates got: a payment\'s own, else the month\'s; refused rates change nothing', async () => {
    const { page, context, errors } = await open({ data: mayProfile(), app: appDoc(), clock: TODAY });
    await page.click('[data-view="settings"]');
    const form = page.locator('[data-form="rate-add"]');
    const add = async (month, currency, rate) => {
      await form.locator('[name="month"]').fill(month);
      await form.locator('[name="currency"]').fill(currency);
      await form.locator('[name="rate"]').fill(rate);
      await form.locator('[name="rate"]').press('Enter');
    };
    for (const [month, currency, rate, words] of [['2026-05', 'USD', '0', 'more than 0'], ['2026-05', 'USD', '-0.9', 'more than 0'], ['2026-05', 'USD', 'abc', 'not a rate'],
      ['2026-13', 'USD', '0.9', 'YYYY-MM'], ['2026-05', 'POR', '0.9', 'POR is not a currency code']]) {
      await add(month, currency, rate);
      await page.locator('#rate-error', { hasText: words }).waitFor();
      assert.equal(await page.evaluate(() => window.__tarvelle.state.doc.settings.rates), undefined, `${month} ${currency} ${rate}`);
    }
    await add('2026-05', 'usd', '0.9');
    await page.locator('[data-testid="rates"]', { hasText: '1 USD = 0.9 EUR' }).waitFor();
    assert.equal(await page.locator('#rate-error').textContent(), '');
    // By hand: earned 610 € + 60 $ × 0.9; paid 600 € + 100 $ × 0.8 + (55 + 60) $ × 0.9.
    await page.click('[data-view="reports"]');
    await page.selectOption('[data-report="period"]', 'this-month');
    assert.deepEqual((await cells(page, '[data-testid="combined"]'))[0],
      ['Total in EUR, converted', 'EUR', '6', '16.77', '€664.00', '€783.50', '€10.00', '€773.50', '€210.00', '€300.00', '€43.57/h']);
    // A payment's own rate is refused beside the form as the table's is.
    await page.click('[data-view="list"]');
    await page.selectOption('[data-filter="show"]', 'all');
    await page.click('[data-action="open"][data-c="Emotes"]');
    const pay = page.locator('[data-form="payment-add"]');
    await pay.locator('[name="amount"]').fill('5');
    await pay.locator('[name="rate"]').fill('0');
    await pay.locator('[name="amount"]').press('Enter');
    await page.locator('#payment-error', { hasText: 'more than 0' }).waitFor();
    assert.equal(await page.evaluate(() => window.__tarvelle.state.doc.commissions[4].payments.length), 2);
    await page.keyboard.press('Escape');
    // Another home currency: now the euros lack a rate, and the dollars count as they are.
    await page.click('[data-view="settings"]');
    const home = page.locator('[data-doc-setting="homeCurrency"]');
    assert.equal(await home.getAttribute('placeholder'), 'EUR');
    await home.fill('POR');
    await home.blur();
    await page.locator('#err-homeCurrency', { hasText: 'POR is not a currency code' }).waitFor();
    assert.equal(await page.evaluate(() => window.__tarvelle.state.doc.settings.homeCurrency), undefined);
    await home.fill('usd');
    await home.blur();
    await page.waitForFunction(() => window.__tarvelle.state.doc.settings.homeCurrency === 'USD');
    await page.click('[data-view="reports"]');
    await page.locator('[data-testid="combined"]', { hasText: 'Total in USD, converted' }).waitFor();
    const NO_EUR = 'No EUR rate for May 2026';
    assert.deepEqual((await cells(page, '[data-testid="combined"]'))[0],
      ['Total in USD, converted', 'USD', '6', '16.77', NO_EUR, NO_EUR, NO_EUR, NO_EUR, NO_EUR, NO_EUR, NO_EUR]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the year: per month and currency, converted where it can be, the busiest clients and types, and its CSV', async () => {
    const { page, context, errors } = await open({ data: mayProfile(), app: appDoc(), clock: TODAY });
    await page.click('[data-view="reports"]');
    await page.selectOption('[data-report="period"]', 'year');
    await page.locator('#report-range[data-from="2026-01-01"][data-to="2026-12-31"]').waitFor();
    assert.deepEqual(await page.locator('[data-report="year"] option').allInnerTexts(), ['2026', '2025']);
    // By hand. April: the Print, 90 € over 2 h. May as in the first test; nothing converts
    // May's dollars, which lack a rate. The year adds April's Print to May.
    const NO_USD = 'No USD rate for May 2026';
    assert.deepEqual(await cells(page, '[data-testid="year"] tbody tr, [data-testid="year"] tfoot tr'), [
      ['April 2026', 'EUR', '2.00', '€0.00', '€90.00', '€0.00', '€0.00', '€45.00/h'],
      ['EUR, converted', '2.00', '€0.00', '€90.00', '€0.00', '€0.00', '€45.00/h'],
      ['May 2026', 'EUR', '16.75', '€600.00', '€610.00', '€10.00', '€590.00', '€43.57/h'],
      ['USD', '0.02', 'US$215.00', 'US$60.00', 'US$0.00', 'US$215.00', '—'],
      ['EUR, converted', '16.77', NO_USD, NO_USD, '€10.00', NO_USD, '€43.57/h'],
      ['Year 2026', 'EUR', '18.75', '€600.00', '€700.00', '€10.00', '€590.00', '€43.75/h'],
      ['USD', '0.02', 'US$215.00', 'US$60.00', 'US$0.00', 'US$215.00', '—'],
      ['EUR, converted', '18.77', NO_USD, NO_USD, '€10.00', NO_USD, '€43.75/h'],
    ]);
    const busiest = (title) => cells(page, `.panel:has(h2:text-is("${title}")) tbody tr`);
    assert.deepEqual(await busiest('Busiest clients'), [['Ana', '18.75', '€700.00', '€43.75/h'], ['Ben', '0.02', 'US$60.00', '—']]);
    assert.deepEqual(await busiest('Busiest types'), [['Illustration', '16.00', '€700.00', '€43.75/h'], ['Logo', '2.75', '€0.00', '—'], ['Emotes', '0.02', 'US$60.00', '—']]);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-action="export-report"]')]);
    assert.equal(download.suggestedFilename(), 'tarvelle-year-2026.csv');
    assert.equal(await fs.readFile(await download.path(), 'utf8'), '\ufeff' + [
      'month,currency,hours,paid,earned,fees,net,rate_per_hour',
      '2026-04,EUR,2.00,0.00,90.00,0.00,0.00,45.00',
      '2026-04,EUR (converted),2.00,0.00,90.00,0.00,0.00,45.00',
      '2026-05,EUR,16.75,600.00,610.00,10.00,590.00,43.57',
      '2026-05,USD,0.02,215.00,60.00,0.00,215.00,',
      '2026-05,EUR (converted),16.77,,,10.00,,43.57',
      '2026,EUR,18.75,600.00,700.00,10.00,590.00,43.75',
      '2026,USD,0.02,215.00,60.00,0.00,215.00,',
      '2026,EUR (converted),18.77,,,10.00,,43.75',
    ].join('\r\n') + '\r\n');
    // Another year of the document: the Card's payment in November and delivery in December.
    await page.selectOption('[data-report="year"]', '2025');
    await page.locator('#report-range[data-from="2025-01-01"]').waitFor();
    assert.deepEqual((await cells(page, '[data-testid="year"] tbody tr')).map((r) => r.slice(0, 5)), [
      ['November 2025', 'EUR', '0.00', '€50.00', '€0.00'], ['EUR, converted', '0.00', '€50.00', '€0.00', '€0.00'],
      ['December 2025', 'EUR', '0.00', '€0.00', '€50.00'], ['EUR, converted', '0.00', '€0.00', '€50.00', '€0.00'],
    ]);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
