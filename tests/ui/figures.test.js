// Each money figure has one definition, and every view shows it with the same name and value:
// checked on one small document whose expected figures are worked out by hand below.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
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
 *  Emotes  Ben USD 155, open, one minute worked, 155 of deposits: no rate (not 155 $ / 1 min).
 *  Sticker Ben USD 60, delivered and paid 18 May, no time: earned 60, no rate.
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
        payments: [{ id: 'p4', date: '2026-05-05', amount: 100, kind: 'deposit' }, { id: 'p5', date: '2026-05-07', amount: 55, kind: 'deposit' }] }),
      c('Sticker', { client: 'Ben', clientId: 'k2', type: 'emote', price: 60, currency: 'USD', ...delivered(2026, 5, 18),
        payments: [{ id: 'p6', date: '2026-05-18', amount: 60, kind: 'instalment' }] }),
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
    assert.deepEqual(await cells(page, '.report-table tbody tr, .report-table tfoot tr'), [
      ['Ana', 'EUR', ...ana], ['Ben', 'USD', ...ben], ['Total', 'EUR', ...ana], ['Total', 'USD', ...ben],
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
});
