// Reports for a period, checked against totals worked out by hand, and their CSV; receipts
// and invoices made from the recorded payments.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { pageSuite } from './harness.js';
import { appDoc } from './fixtures.js';

const suite = pageSuite();
const { open } = suite;
const at = (y, m, d, h = 12, min = 0) => new Date(y, m - 1, d, h, min).getTime();
const HOUR = 3600000;
const session = (start, hours, stage) => ({ start, end: start + hours * HOUR, stage });

/**
 * March 2026, by hand. Poster (Ana, EUR 300, delivered 20 March): 1 h of a session across the
 * month's start, 3 h sketch, 2 h colour; 100 paid in February and 150 in March, so 50 owed.
 * Emotes (Ben, USD 80, open): 2.5 h colour and 1 h of a session running into April; 40 paid.
 * Logo (Ana, EUR 200, delivered in February): paid only in April, so 200 owed at March's end.
 * Sketch pack (no client, no type, EUR 90, open): 1.5 h sketch. Old and April job: nothing in March.
 */
export function marchProfile() {
  const stages = ['queued', 'sketch', 'colour', 'delivered'];
  const c = (id, fields) => ({ id, title: id, client: '', type: '', price: 0, currency: 'EUR', stage: 'queued', deadline: '', done: false,
    payments: [], sessions: [], revisions: [], revisionsIncluded: 2, createdAt: at(2026, 1, 1), ...fields });
  return {
    schema: 1, name: 'Personal', stages: stages.map((id) => ({ id })), clients: [],
    commissions: [
      c('Poster', { client: 'Ana', type: 'illustration', price: 300, stage: 'delivered', done: true, doneAt: at(2026, 3, 20, 10),
        sessions: [session(at(2026, 2, 28, 23), 2, 'sketch'), session(at(2026, 3, 5, 10), 3, 'sketch'), session(at(2026, 3, 10, 9), 2, 'colour')],
        payments: [{ id: 'p1', date: '2026-02-15', amount: 100, kind: 'deposit' }, { id: 'p2', date: '2026-03-20', amount: 150, kind: 'instalment' }] }),
      c('Emotes', { client: 'Ben', type: 'emote', price: 80, currency: 'USD', stage: 'colour',
        sessions: [session(at(2026, 3, 12, 14), 2.5, 'colour'), session(at(2026, 3, 31, 23), 2, 'colour')],
        payments: [{ id: 'p3', date: '2026-03-02', amount: 40, kind: 'deposit' }] }),
      c('Logo', { client: 'Ana', type: 'logo', price: 200, stage: 'delivered', done: true, doneAt: at(2026, 2, 10),
        payments: [{ id: 'p4', date: '2026-04-02', amount: 200, kind: 'deposit' }] }),
      c('Sketch pack', { price: 90, stage: 'sketch', sessions: [session(at(2026, 3, 15, 10), 1.5, 'sketch')] }),
      c('Old', { client: 'Cy', price: 500, stage: 'delivered', done: true, doneAt: at(2026, 1, 5), payments: [{ id: 'p5', date: '2026-01-05', amount: 500, kind: 'deposit' }] }),
      c('April job', { client: 'Cy', price: 100, sessions: [session(at(2026, 4, 3, 9), 2, 'sketch')] }),
    ],
    settings: { slots: 5, hoursPerDay: 4, workdays: [1, 2, 3, 4, 5], currency: 'EUR' },
    running: null, updatedAt: at(2026, 3, 18), sync: { dirty: false },
  };
}

const openMarch = () => open({ data: marchProfile(), app: appDoc(), clock: at(2026, 3, 18) });

async function choose(page, period, group) {
  await page.click('[data-view="reports"]');
  await page.selectOption('[data-report="group"]', group);
  await page.selectOption('[data-report="period"]', period);
  // The table is drawn anew after each choice: read it only once it is grouped as chosen.
  await page.locator(`[data-report="group"]:has(option[value="${group}"]:checked)`).waitFor();
  const heading = { client: 'Client', type: 'Type', stage: 'Stage' }[group];
  if (period !== 'custom') await page.locator('.report-table thead th', { hasText: heading }).first().waitFor();
}

async function setRange(page, from, to) {
  for (const [which, value] of [['from', from], ['to', to]]) {
    await page.fill(`#report-${which}`, value);
    await page.locator(`#report-${which}`).dispatchEvent('change');
  }
}

const table = (page) => page.locator('.report-table tbody tr, .report-table tfoot tr').evaluateAll((rows) => rows.map((r) => [...r.children].map((x) => x.textContent.trim())));

describe('reports', () => {
  const header = ['commissions', 'hours', 'earned', 'paid', 'fees', 'net', 'outstanding', 'to be paid on open work', 'rate'];
  // The Poster is the only work delivered in March with time: 300 € over all its 7 hours is €42.86/h,
  // whatever was paid. Open work (the Emotes, the Sketch pack) has no rate.
  const CASES = {
    client: [
      ['Ana', 'EUR', '2', '6.00', '€300.00', '€150.00', '€0.00', '€150.00', '€250.00', '€0.00', '€42.86/h'],
      ['Ben', 'USD', '1', '3.50', 'US$0.00', 'US$40.00', 'US$0.00', 'US$40.00', 'US$0.00', 'US$40.00', '—'],
      ['No client', 'EUR', '1', '1.50', '€0.00', '€0.00', '€0.00', '€0.00', '€0.00', '€90.00', '—'],
    ],
    // Poster's March money is shared 4 : 2 between sketch and colour by its March hours, its rate
    // 5 : 2 by its hours of all time (so both stages show its rate).
    stage: [
      ['Sketch', 'EUR', '2', '5.50', '€200.00', '€100.00', '€0.00', '€100.00', '€33.33', '€90.00', '€42.86/h'],
      ['Colour', 'EUR', '1', '2.00', '€100.00', '€50.00', '€0.00', '€50.00', '€16.67', '€0.00', '€42.86/h'],
      ['Colour', 'USD', '1', '3.50', 'US$0.00', 'US$40.00', 'US$0.00', 'US$40.00', 'US$0.00', 'US$40.00', '—'],
      ['Delivered', 'EUR', '1', '0.00', '€0.00', '€0.00', '€0.00', '€0.00', '€200.00', '€0.00', '—'],
    ],
    type: [
      ['Emotes', 'USD', '1', '3.50', 'US$0.00', 'US$40.00', 'US$0.00', 'US$40.00', 'US$0.00', 'US$40.00', '—'],
      ['Illustration', 'EUR', '1', '6.00', '€300.00', '€150.00', '€0.00', '€150.00', '€50.00', '€0.00', '€42.86/h'],
      ['Logo', 'EUR', '1', '0.00', '€0.00', '€0.00', '€0.00', '€0.00', '€200.00', '€0.00', '—'],
      ['No type', 'EUR', '1', '1.50', '€0.00', '€0.00', '€0.00', '€0.00', '€0.00', '€90.00', '—'],
    ],
  };
  // The profile has no rates: what the Emotes' dollars add to the combined total cannot be known.
  const NO_USD = 'No USD rate for March 2026';
  const TOTALS = [
    ['Total', 'EUR', '3', '7.50', '€300.00', '€150.00', '€0.00', '€150.00', '€250.00', '€90.00', '€42.86/h'],
    ['Total', 'USD', '1', '3.50', 'US$0.00', 'US$40.00', 'US$0.00', 'US$40.00', 'US$0.00', 'US$40.00', '—'],
    ['Total in EUR, converted', 'EUR', '4', '11.00', '€300.00', NO_USD, '€0.00', NO_USD, '€250.00', NO_USD, '€42.86/h'],
  ];

  for (const [group, rows] of Object.entries(CASES)) {
    test(`March by ${group} matches the figures worked out by hand (${header.join(', ')})`, async () => {
      const { page, context, errors } = await openMarch();
      await choose(page, 'this-month', group);
      await page.locator('#report-range[data-from="2026-03-01"][data-to="2026-03-31"]').waitFor();
      assert.deepEqual(await table(page), [...rows, ...TOTALS]);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('names sort as they are read, numbers by their value, in the reports, the clients and the list\'s client filter', async () => {
    const names = ['Client 10', 'zoe', 'Client 2', 'Álvaro', 'Client 1', 'Client 100'];
    const doc = marchProfile();
    doc.clients = names.map((name, i) => ({ id: `k${i}`, name, contact: '', notes: '', currency: 'EUR' }));
    doc.commissions = names.map((name, i) => ({ ...doc.commissions[0], id: `n${i}`, title: `Work ${i}`, client: name, clientId: `k${i}` }));
    const sorted = ['Álvaro', 'Client 1', 'Client 2', 'Client 10', 'Client 100', 'zoe'];
    const { page, context } = await open({ data: doc, app: appDoc(), clock: at(2026, 3, 18) });
    const PLACES = [
      ['reports', async () => {
        await choose(page, 'this-month', 'client');
        await page.locator('#report-range[data-from="2026-03-01"]').waitFor();
        return page.locator('.report-table tbody tr > :first-child').allInnerTexts();
      }],
      ['clients', async () => {
        await page.click('[data-view="clients"]');
        await page.locator('#view[data-view="clients"] .client-row').first().waitFor();
        return page.locator('.client-row .client-name').allInnerTexts();
      }],
      ['list filter', async () => {
        await page.click('[data-view="list"]');
        await page.locator('#filter-client').waitFor();
        return (await page.locator('#filter-client option').allInnerTexts()).slice(1);
      }],
    ];
    for (const [place, read] of PLACES) assert.deepEqual(await read(), sorted, place);
    await context.close();
  });

  test('each period names its days around a Wednesday, 18 March 2026', async () => {
    const { page, context } = await openMarch();
    await page.click('[data-view="reports"]');
    const PERIODS = [
      ['this-week', '2026-03-16', '2026-03-22'],
      ['last-week', '2026-03-09', '2026-03-15'],
      ['this-month', '2026-03-01', '2026-03-31'],
      ['last-month', '2026-02-01', '2026-02-28'],
      ['this-year', '2026-01-01', '2026-12-31'],
    ];
    for (const [period, from, to] of PERIODS) {
      await page.selectOption('[data-report="period"]', period);
      await page.locator(`#report-range[data-from="${from}"][data-to="${to}"]`).waitFor();
    }
    // Last month: only the Logo's delivery and the Poster's February hour and payment. The Logo
    // has no time and the Poster was still open, so there is no rate (not 100 € paid over 1 h).
    await page.selectOption('[data-report="period"]', 'last-month');
    await page.locator('#report-range[data-from="2026-02-01"]').waitFor();
    assert.deepEqual(await table(page), [
      ['Ana', 'EUR', '2', '1.00', '€200.00', '€100.00', '€0.00', '€100.00', '€200.00', '€200.00', '—'],
      ['Total', 'EUR', '2', '1.00', '€200.00', '€100.00', '€0.00', '€100.00', '€200.00', '€200.00', '—'],
    ]);
    await context.close();
  });

  test('a custom period: its own range, a date that is none and a range backwards are refused', async () => {
    const { page, context } = await openMarch();
    await choose(page, 'custom', 'client');
    // It starts from the period shown before.
    await page.locator('#report-range[data-from="2026-03-01"][data-to="2026-03-31"]').waitFor();
    await setRange(page, '12/03/2026', '15/03/2026');
    await page.locator('#report-range[data-from="2026-03-12"][data-to="2026-03-15"]').waitFor();
    // The Logo, delivered in February and unpaid, is still owed within these days.
    assert.deepEqual((await table(page)).map((r) => r.slice(0, 4)), [['Ana', 'EUR', '1', '0.00'], ['Ben', 'USD', '1', '2.50'], ['No client', 'EUR', '1', '1.50'],
      ['Total', 'EUR', '2', '1.50'], ['Total', 'USD', '1', '2.50'], ['Total in EUR, converted', 'EUR', '3', '4.00']]);
    await page.fill('#report-to', '31/02/2026');
    await page.locator('#report-to').dispatchEvent('change');
    await page.locator('#report-error', { hasText: 'not a date' }).waitFor();
    await page.locator('#report-range[data-to="2026-03-15"]').waitFor();
    await setRange(page, '20/03/2026', '10/03/2026');
    await page.locator('#report-error', { hasText: 'must not come after' }).waitFor();
    assert.equal(await page.locator('.report-table').count(), 0);
    assert.equal(await page.locator('[data-action="export-report"]').isDisabled(), true);
    await context.close();
  });

  test('the CSV holds the same table with plain numbers', async () => {
    const { page, context } = await openMarch();
    await choose(page, 'this-month', 'client');
    await page.locator('.report-table').waitFor();
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-action="export-report"]')]);
    assert.equal(download.suggestedFilename(), 'tarvelle-report-client-2026-03-01-2026-03-31.csv');
    const text = await fs.readFile(await download.path(), 'utf8');
    assert.equal(text, '\ufeff' + [
      'client,currency,commissions,hours,earned,paid,fees,net,outstanding,open_unpaid,rate_per_hour',
      'Ana,EUR,2,6.00,300.00,150.00,0.00,150.00,250.00,0.00,42.86',
      'Ben,USD,1,3.50,0.00,40.00,0.00,40.00,0.00,40.00,',
      'No client,EUR,1,1.50,0.00,0.00,0.00,0.00,0.00,90.00,',
      'Total,EUR,3,7.50,300.00,150.00,0.00,150.00,250.00,90.00,42.86',
      'Total,USD,1,3.50,0.00,40.00,0.00,40.00,0.00,40.00,',
      '"Total in EUR, converted",EUR,4,11.00,300.00,,0.00,,250.00,,42.86',
    ].join('\r\n') + '\r\n');
    await context.close();
  });
});

describe('invoices and receipts', () => {
  const withInvoicing = () => {
    const doc = marchProfile();
    doc.invoicing = { name: 'Mara Quill Studio', contact: 'Calle Mayor 1\nmara@example.invalid', note: 'IBAN ES00 0000', prefix: '2026-', next: 7 };
    doc.clients = [{ id: 'k1', name: 'Ana', contact: 'ana@example.invalid <b>VIP</b>', notes: '', currency: 'EUR' }];
    doc.commissions[0].clientId = 'k1';
    doc.commissions[0].title = 'Poster <script>alert(1)</script>';
    return doc;
  };
  const savedFile = async (page, click) => {
    const [download] = await Promise.all([page.waitForEvent('download'), click()]);
    return { name: download.suggestedFilename(), text: await fs.readFile(await download.path(), 'utf8') };
  };
  const lastDoc = async (page) => JSON.parse((await page.evaluate(() => window.__posted.filter((m) => m.type === 'save').pop())).json);
  const saves = (page) => page.evaluate(() => window.__posted.filter((m) => m.type === 'save').length);
  const textOf = (markup) => markup.replace(/<style>[\s\S]*?<\/style>/, '').replace(/<[^>]+>/g, ' ').replace(/\s+/g, ' ');

  test('an invoice of a commission: heading from the settings, items, payments, balance and a kept number', async () => {
    const { page, context, errors } = await open({ data: withInvoicing(), app: appDoc(), clock: at(2026, 3, 22) });
    await page.click('[data-view="list"]');
    await page.selectOption('[data-filter="show"]', 'all');
    await page.click('[data-action="open"][data-c="Poster"]');
    const invoice = await savedFile(page, () => page.click('#detail [data-action="issue"][data-kind="invoice"]'));
    assert.equal(invoice.name, 'invoice-2026-0007.html');
    const text = textOf(invoice.text);
    for (const part of ['Mara Quill Studio', 'Calle Mayor 1', 'Invoice', '2026-0007', '22 Mar 2026', 'Bill to', 'Ana', 'ana@example.invalid',
      '15 Feb 2026', '20 Mar 2026', '€100.00', '€150.00', 'Total €300.00', 'Paid €250.00', 'Balance due €50.00', 'IBAN ES00 0000']) {
      assert.ok(text.includes(part), `${part} in: ${text}`);
    }
    // The user's texts stay text: no markup of theirs, and the page runs no script at all.
    assert.ok(!/<script|<b>/i.test(invoice.text));
    assert.ok(invoice.text.includes('Poster &lt;script&gt;alert(1)&lt;/script&gt;'));
    let doc = await lastDoc(page);
    assert.equal(doc.invoicing.next, 8);
    assert.deepEqual(doc.invoicing.issued.map((x) => [x.number, x.kind, x.scope, x.date]), [['2026-0007', 'invoice', 'c:Poster', '2026-03-22']]);
    await page.locator('#detail [data-issued="invoice"]', { hasText: 'Invoice 2026-0007' }).waitFor();
    // Saved again: the same number, and the document does not change.
    const count = await saves(page);
    assert.equal((await savedFile(page, () => page.click('#detail [data-action="issue"][data-kind="invoice"]'))).name, 'invoice-2026-0007.html');
    assert.equal(await saves(page), count);
    const receipt = await savedFile(page, () => page.click('#detail [data-action="issue"][data-kind="receipt"]'));
    assert.equal(receipt.name, 'receipt-R2026-0001.html');
    assert.ok(textOf(receipt.text).includes('Received €250.00'));
    assert.ok(textOf(receipt.text).includes('Still owed €50.00'));
    await page.keyboard.press('Escape');
    // The next commission takes the next number.
    await page.click('[data-action="open"][data-c="Logo"]');
    assert.equal((await savedFile(page, () => page.click('#detail [data-action="issue"][data-kind="invoice"]'))).name, 'invoice-2026-0008.html');
    doc = await lastDoc(page);
    assert.deepEqual([doc.invoicing.next, doc.invoicing.receiptNext], [9, 2]);
    // Without a payment there is no receipt to make.
    await page.keyboard.press('Escape');
    await page.click('[data-action="open"][data-c="Sketch pack"]');
    assert.equal(await page.locator('#detail [data-action="issue"][data-kind="receipt"]').isDisabled(), true);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('an issued number names one document: issued again it is the same; changed amounts are replaced only by a rectifying invoice and a new one', async () => {
    const { page, context, errors } = await open({ data: withInvoicing(), app: appDoc(), clock: at(2026, 3, 22) });
    const files = [];
    const reads = [];
    // Kept in the order the page saved them; their texts are read after.
    page.on('download', (d) => {
      const file = { name: d.suggestedFilename() };
      files.push(file);
      reads.push(d.path().then((where) => fs.readFile(where, 'utf8')).then((text) => { file.text = text; }));
    });
    const issue = () => page.click('#detail [data-action="issue"][data-kind="invoice"]');
    // How many files were saved, once `n` have come or five seconds have passed.
    const filesNow = async (n) => {
      for (let i = 0; i < 100 && files.length < n; i++) await page.waitForTimeout(50);
      await Promise.all(reads);
      return files.length;
    };
    const edit = async (field, value) => {
      await page.fill(`#detail [data-field="${field}"]`, value);
      await page.locator(`#detail [data-field="${field}"]`).blur();
    };
    await page.click('[data-view="list"]');
    await page.selectOption('[data-filter="show"]', 'all');
    await page.click('[data-action="open"][data-c="Poster"]');
    await issue();
    assert.equal(await filesNow(1), 1);
    const first = files[0];
    assert.equal(first.name, 'invoice-2026-0007.html');
    // A new title is no new amount: the same document, word for word, as first issued.
    await edit('title', 'Poster, final');
    await issue();
    assert.equal(await filesNow(2), 2);
    assert.deepEqual(files[1], first);
    // A new price: asked first; declining numbers nothing and saves nothing.
    await edit('price', '350');
    const before = await lastDoc(page);
    await issue();
    await page.locator('#confirm', { hasText: 'amounts have changed since invoice 2026-0007' }).waitFor();
    await page.click('#confirm button[value="cancel"]');
    await page.locator('#toast', { hasText: 'Nothing was numbered' }).waitFor();
    assert.equal(files.length, 2);
    assert.deepEqual((await lastDoc(page)).invoicing, before.invoicing);
    // Agreeing: 0008 cancels 0007 whole, and 0009 holds the new amounts.
    await issue();
    await page.click('#confirm-ok');
    assert.equal(await filesNow(4), 4);
    const [credit, next] = files.slice(2);
    assert.equal(credit.name, 'invoice-rectifying-2026-0008.html');
    const creditText = textOf(credit.text);
    // It cancels what 0007 said, its old title included.
    for (const part of ['Rectifying invoice', '2026-0008', 'Rectifies invoice 2026-0007', 'cancels that document of 22 Mar 2026 whole', 'Poster &lt;script&gt;', 'Total -€300.00']) {
      assert.ok(creditText.includes(part), `${part} in: ${creditText}`);
    }
    assert.equal(next.name, 'invoice-2026-0009.html');
    const nextText = textOf(next.text);
    for (const part of ['Poster, final', 'Total €350.00', 'Paid €250.00', 'Balance due €100.00']) assert.ok(nextText.includes(part), `${part} in: ${nextText}`);
    const doc = await lastDoc(page);
    assert.equal(doc.invoicing.next, 10);
    assert.deepEqual(doc.invoicing.issued.map((x) => [x.number, x.cancelledBy || '', x.rectifies || '']),
      [['2026-0007', '2026-0008', ''], ['2026-0008', '', '2026-0007'], ['2026-0009', '', '']]);
    await page.locator('#detail [data-issued="invoice"]', { hasText: 'Invoice 2026-0009' }).waitFor();
    // And 0009 is now the one document of this commission.
    await issue();
    assert.equal(await filesNow(5), 5);
    assert.deepEqual(files[4], next);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('an invoice a bookkeeper accepts: both tax IDs, a due date, tax lines added and withheld, each rounded to the currency', async () => {
    const doc = withInvoicing();
    Object.assign(doc.invoicing, { taxId: 'ES12345678Z', dueDays: 30, taxes: [{ name: 'VAT', rate: 21, mode: 'add' }, { name: 'IRPF', rate: 15, mode: 'withhold' }] });
    Object.assign(doc.clients[0], { legalName: 'Ana Torres SL', address: 'Calle Luna 2', taxId: 'B7654321' });
    Object.assign(doc.commissions[3], { client: 'Ana', clientId: 'k1', price: 99.99 });
    Object.assign(doc.commissions[1], { client: 'Ana', clientId: 'k1', currency: 'JPY', price: 1999 });
    const { page, context, errors } = await open({ data: doc, app: appDoc(), clock: at(2026, 3, 22) });
    await page.click('[data-view="list"]');
    await page.selectOption('[data-filter="show"]', 'all');
    // By hand: 21 % of 99.99 is 20.9979, 15 % is 14.9985, so 21.00 and 15.00; in yen 419.79 and
    // 299.85 are 420 and 300 (yen have no decimals).
    const CASES = [
      ['Sketch pack', ['Base €99.99', 'VAT 21 % €21.00', 'IRPF 15 % withheld -€15.00', 'Total to pay €105.99', 'Paid €0.00', 'Balance due €105.99']],
      ['Emotes', ['Base JP¥1,999', 'VAT 21 % JP¥420', 'IRPF 15 % withheld -JP¥300', 'Total to pay JP¥2,119', 'Paid JP¥40', 'Balance due JP¥2,079']],
    ];
    for (const [title, parts] of CASES) {
      await page.click(`[data-action="open"][data-c="${title}"]`);
      const invoice = await savedFile(page, () => page.click('#detail [data-action="issue"][data-kind="invoice"]'));
      const text = textOf(invoice.text);
      for (const part of [...parts, 'Tax ID: ES12345678Z', 'Ana Torres SL', 'Calle Luna 2', 'Tax ID: B7654321', 'Date 22 Mar 2026', 'Due date 21 Apr 2026']) {
        assert.ok(text.includes(part), `${title}: ${part} in: ${text}`);
      }
      await page.keyboard.press('Escape');
    }
    // The issued invoice keeps its lines: another rate in the settings is a changed amount.
    const kept = (await lastDoc(page)).invoicing.issued[0].snapshot.taxes;
    assert.deepEqual(kept, [{ name: 'VAT', rate: 21, mode: 'add' }, { name: 'IRPF', rate: 15, mode: 'withhold' }]);
    await page.click('[data-view="settings"]');
    const form = page.locator('[data-form="tax-add"]');
    for (const [name, rate, words] of [['VAT', '101', 'at most 100 %'], ['VAT', 'lots', 'not a rate'], ['', '10', 'Give the tax a name']]) {
      await form.locator('[name="name"]').fill(name);
      await form.locator('[name="rate"]').fill(rate);
      await form.locator('[name="rate"]').press('Enter');
      await page.locator('#tax-error', { hasText: words }).waitFor();
      assert.equal((await lastDoc(page)).invoicing.taxes.length, 2, `${name} ${rate}`);
    }
    await form.locator('[name="name"]').fill('Green levy');
    await form.locator('[name="rate"]').fill('7.5 %');
    await form.locator('[name="rate"]').press('Enter');
    await page.locator('[data-testid="taxes"]', { hasText: 'Green levy 7.5 %, Added' }).waitFor();
    assert.deepEqual((await lastDoc(page)).invoicing.taxes[2], { name: 'Green levy', rate: 7.5, mode: 'add' });
    await page.click('[data-view="list"]');
    await page.selectOption('[data-filter="show"]', 'all');
    await page.click('[data-action="open"][data-c="Sketch pack"]');
    await page.click('#detail [data-action="issue"][data-kind="invoice"]');
    await page.locator('#confirm', { hasText: 'amounts have changed since invoice 2026-0007' }).waitFor();
    await page.click('#confirm button[value="cancel"]');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the invoice prints on A4 and on Letter with nothing cut at the edges, the totals on the page', async () => {
    const doc = withInvoicing();
    doc.invoicing.taxes = [{ name: 'VAT', rate: 21, mode: 'add' }];
    doc.commissions[0].title = 'A very long commission title that goes on and on, '.repeat(4);
    doc.commissions[0].payments = Array.from({ length: 40 }, (_, i) => ({ id: `q${i}`, date: '2026-03-01', amount: 1234567.89, kind: 'instalment', method: 'Bank transfer' }));
    const { page, context } = await open({ data: doc, app: appDoc(), clock: at(2026, 3, 22) });
    await page.click('[data-view="list"]');
    await page.selectOption('[data-filter="show"]', 'all');
    await page.click('[data-action="open"][data-c="Poster"]');
    const invoice = await savedFile(page, () => page.click('#detail [data-action="issue"][data-kind="invoice"]'));
    const sheet = await context.newPage();
    await sheet.setContent(invoice.text);
    await sheet.emulateMedia({ media: 'print' });
    // The width printed on each paper within margins of 16 mm, in CSS pixels (96 to the inch).
    for (const [paper, width] of [['A4', Math.floor(((210 - 32) / 25.4) * 96)], ['Letter', Math.floor(((215.9 - 32) / 25.4) * 96)]]) {
      await sheet.setViewportSize({ width, height: 1000 });
      const over = await sheet.evaluate(() => [...document.querySelectorAll('body *')].filter((el) => el.getBoundingClientRect().right > document.documentElement.clientWidth + 0.5).map((el) => el.tagName));
      assert.deepEqual(over, [], `${paper}: nothing runs past the right edge`);
      const pdf = await sheet.pdf({ format: paper, margin: { top: '16mm', bottom: '16mm', left: '16mm', right: '16mm' } });
      assert.ok(pdf.length > 1000 && (pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length >= 2, `${paper}: a document of several pages`);
    }
    assert.ok(textOf(invoice.text).includes('Total to pay €363.00'));
    await context.close();
  });

  test('a client over a period: what was delivered or paid in it; a period with nothing says so', async () => {
    const { page, context } = await open({ data: withInvoicing(), app: appDoc(), clock: at(2026, 3, 22) });
    await page.click('[data-view="clients"]');
    await page.click('.client-row');
    const form = page.locator('[data-form="client-doc"]');
    // This month to begin with: the Poster, delivered and part paid in March; the Logo was delivered in February and paid in April.
    const invoice = await savedFile(page, () => form.locator('button[type="submit"]').click());
    assert.equal(invoice.name, 'invoice-2026-0007.html');
    const text = textOf(invoice.text);
    assert.ok(text.includes('Period: 1 Mar 2026 to 31 Mar 2026'), text);
    assert.ok(text.includes('Poster') && !text.includes('Logo'), text);
    await form.locator('select[name="kind"]').selectOption('receipt');
    await form.locator('input[name="from"]').fill('2026-04-01');
    await form.locator('input[name="to"]').fill('2026-04-30');
    const receipt = await savedFile(page, () => form.locator('button[type="submit"]').click());
    assert.equal(receipt.name, 'receipt-R2026-0001.html');
    const rtext = textOf(receipt.text);
    assert.ok(rtext.includes('Logo') && rtext.includes('2 Apr 2026') && rtext.includes('Received €200.00') && !rtext.includes('15 Feb 2026'), rtext);
    await form.locator('input[name="from"]').fill('2025-01-01');
    await form.locator('input[name="to"]').fill('2025-01-31');
    await form.locator('button[type="submit"]').click();
    await page.locator('#client-doc-error', { hasText: 'Nothing was delivered or paid' }).waitFor();
    await form.locator('input[name="to"]').fill('2024-01-31');
    await form.locator('button[type="submit"]').click();
    await page.locator('#client-doc-error', { hasText: 'must not come after' }).waitFor();
    assert.equal((await lastDoc(page)).invoicing.issued.length, 2);
    await context.close();
  });

  test('the settings fill the heading and the counters; a counter that is no number is refused', async () => {
    const { page, context } = await open({ data: marchProfile(), app: appDoc() });
    await page.click('[data-view="settings"]');
    const field = (name) => page.locator(`[data-invoicing="${name}"]`);
    // No prefix is set: the field is empty, its hint is a marked example, and the numbers say so.
    assert.equal(await field('prefix').inputValue(), '');
    assert.match(await field('prefix').getAttribute('placeholder'), /^e\.g\. \d{4}-$/);
    assert.equal(await page.locator('#invoicing-next').innerText(), 'Next numbers: invoice 0001, receipt R0001.');
    for (const [name, value] of [['name', 'Mara Quill'], ['prefix', 'MQ-'], ['next', '41'], ['contact', 'Line one\nLine two']]) {
      await field(name).fill(value);
      await field(name).dispatchEvent('change');
    }
    let doc = await lastDoc(page);
    assert.deepEqual([doc.invoicing.name, doc.invoicing.prefix, doc.invoicing.next, doc.invoicing.contact], ['Mara Quill', 'MQ-', 41, 'Line one\nLine two']);
    await page.locator('#invoicing-next', { hasText: 'invoice MQ-0041, receipt RMQ-0001' }).waitFor();
    for (const bad of ['0', 'ten', '4.5', '-3']) {
      await field('next').fill(bad);
      await field('next').dispatchEvent('change');
      await page.locator('#invoicing-error', { hasText: 'whole number' }).waitFor();
    }
    doc = await lastDoc(page);
    assert.equal(doc.invoicing.next, 41);
    await page.click('[data-view="list"]');
    await page.selectOption('[data-filter="show"]', 'all');
    await page.click('[data-action="open"][data-c="Poster"]');
    assert.equal((await savedFile(page, () => page.click('#detail [data-action="issue"][data-kind="invoice"]'))).name, 'invoice-MQ-0041.html');
    await context.close();
  });
});
