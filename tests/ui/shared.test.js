// What the user shows or hands to others: the queue's finish dates, the public queue page a
// client sees, and CSV files opened in a spreadsheet.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { lastOf, pageSuite, posted } from './harness.js';
import { appDoc, localDate, sampleProfile } from './fixtures.js';

const { open } = pageSuite();
const DAY = 86400000;
const HOUR = 3600000;
const lastDoc = async (page) => JSON.parse(lastOf(await posted(page, 'save')).json);

async function downloadText(page, click) {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  return await fs.readFile(await download.path(), 'utf8');
}

describe('queue estimate', () => {
  test('without an estimate the median of finished work of the type counts, and where there is none the date is unknown', async () => {
    const now = Date.now();
    const doc = sampleProfile(now);
    const done = (id, hours) => ({ id, title: `Done ${id}`, client: 'Old', type: 'portrait', stage: 'delivered', done: true, doneAt: now - 40 * DAY, deadline: '',
      sessions: [{ start: now - 50 * DAY, end: now - 50 * DAY + hours * HOUR }], payments: [], price: 0 });
    const openOne = (id, type, estimateHours, days, worked = 0) => ({ id, title: `Queue ${id}`, client: 'Ana', type, stage: 'queued', done: false,
      deadline: localDate(now, days), estimateHours, payments: [], price: 0,
      sessions: worked ? [{ start: now - 2 * DAY, end: now - 2 * DAY + worked * HOUR }] : [] });
    doc.commissions = [
      done('d1', 3), done('d2', 10), done('d3', 5),
      openOne('q1', 'portrait', 4, 1), openOne('q2', 'portrait', 0, 2, 1), openOne('q3', 'emote', 0, 3), openOne('q4', 'logo', 2, 4),
    ];
    doc.settings.hoursPerDay = 4;
    doc.settings.workdays = [0, 1, 2, 3, 4, 5, 6];
    const { page, context, errors } = await open({ data: doc });
    await page.click('[data-view="calendar"]');
    await page.locator('tr[data-queue="q4"]').waitFor();
    const short = (days) => page.evaluate((day) => new Intl.DateTimeFormat('en-GB', { day: 'numeric', month: 'short' }).format(new Date(`${day}T12:00`)), localDate(now, days));
    const cells = async (id) => page.locator(`tr[data-queue="${id}"] td`).allInnerTexts();
    // 4 h fill today.
    assert.equal((await cells('q1'))[4].trim(), await short(0));
    // The median of 3, 5 and 10 h is 5 h, less the hour already worked: tomorrow, marked as typical.
    const q2 = await cells('q2');
    assert.match(q2[3], /≈ 4 h 00 min/);
    assert.match(q2[3], /typical of 3 finished/);
    assert.equal(q2[4].trim(), `≈ ${await short(1)}`);
    assert.match((await cells('q3'))[4], /Unknown: no estimate/);
    assert.match((await cells('q4'))[4], /Unknown: comes after one of unknown length/);
    await page.getByText('When the whole queue is done is unknown: 1 open commission has no hours estimate').waitFor();
    assert.equal(await page.getByText(/Whole queue done by/).count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('in Spanish at 860 x 580 the queue fits its window, and one finished commission is said in the singular', async () => {
    const now = Date.now();
    const doc = sampleProfile(now);
    doc.commissions = [
      { id: 'd1', title: 'Old portrait', client: 'Old', type: 'portrait', stage: 'delivered', done: true, doneAt: now - 40 * DAY, deadline: '', payments: [], price: 0,
        sessions: [{ start: now - 50 * DAY, end: now - 50 * DAY + 3 * HOUR }] },
      ...['Children’s book spread', 'Landscape', 'Wedding invitation set'].map((title, i) => ({ id: `q${i}`, title, client: 'José María Fernández de la Peña', type: i ? 'emote' : 'portrait',
        stage: 'queued', done: false, deadline: localDate(now, i + 1), estimateHours: 0, payments: [], price: 0, sessions: [] })),
    ];
    const { page, context } = await open({ app: appDoc({ lang: 'es' }), data: doc, viewport: { width: 860, height: 580 } });
    await page.click('[data-view="calendar"]');
    const first = page.locator('tr[data-queue="q0"] td');
    assert.match(await first.nth(3).innerText(), /lo habitual en 1 terminado$/);
    const box = await page.locator('table.queue').evaluate((table) => ({
      scroll: table.closest('.table-wrap').scrollWidth - table.closest('.table-wrap').clientWidth,
      title: table.querySelector('tbody td').getBoundingClientRect().width,
    }));
    assert.ok(box.scroll <= 1, `the queue scrolls sideways by ${box.scroll}px`);
    assert.ok(box.title >= 90, `the title column is ${box.title}px wide`);
    await context.close();
  });
});

describe('public queue page', () => {
  const exportQueue = (page) => downloadText(page, () => page.click('[data-action="export-queue"]'));
  /** The client cell of each row, in order, with the row's title kept out of the page. */
  const clientCells = (html) => [...html.matchAll(/<tr[^>]*><td>\d+<\/td><td>([^<]*)<\/td><td>([^<]*)<\/td>/g)].map((m) => [m[1], m[2]]);

  test('each client keeps the same code across exports, whatever the order', async () => {
    const { page, context } = await open();
    await page.click('[data-view="settings"]');
    const first = await exportQueue(page);
    const codes = Object.fromEntries((await lastDoc(page)).clients.map((k) => [k.name, k.publicCode]));
    assert.ok(Object.values(codes).every((code) => /^[A-Z0-9]{4}$/.test(code)), JSON.stringify(codes));
    assert.equal(new Set(Object.values(codes)).size, 4, 'one code per client');
    // Ben's emotes come second by deadline (Ana's late portrait is first).
    assert.deepEqual(clientCells(first)[1], [`Client ${codes['Ben Okafor']}`, 'Emotes']);
    // Ben's deadline moves last: his row moves, his code does not.
    await page.click('[data-view="board"]');
    await page.click('[data-drag="c2"] .card-open');
    await page.fill('#detail [data-field="deadline"]', '01/01/2099');
    await page.locator('#detail [data-field="deadline"]').blur();
    await page.keyboard.press('Escape');
    await page.click('[data-view="settings"]');
    const second = await exportQueue(page);
    assert.deepEqual(lastOf(clientCells(second)), [`Client ${codes['Ben Okafor']}`, 'Emotes']);
    assert.deepEqual(clientCells(second)[0], [`Client ${codes['Ana Torres']}`, 'Portrait']);
    // A new set of codes on request: none of the old ones is used again.
    await page.click('[data-action="new-codes"]');
    await page.click('#confirm-ok');
    // The confirmation closes first and the codes change after it.
    await page.locator('#toast', { hasText: 'Every client has a new code' }).waitFor();
    const renewed = (await lastDoc(page)).clients.map((k) => k.publicCode);
    assert.ok(renewed.every((code) => /^[A-Z0-9]{4}$/.test(code) && !Object.values(codes).includes(code)), renewed.join(' '));
    await context.close();
  });

  test('shows the public name, late marks, whether commissions are open and the free slots, in the chosen colours and language; nothing private', async () => {
    const { page, context } = await open();
    await page.click('[data-view="settings"]');
    await page.fill('[data-doc-setting="publicName"]', 'Nia Draws');
    await page.locator('[data-doc-setting="publicName"]').blur();
    const page1 = await exportQueue(page);
    assert.match(page1, /<title>Commission queue · Nia Draws<\/title>/);
    // Four open commissions in five slots.
    assert.match(page1, /Open for commissions: yes · 1 free slot</);
    // Only the portrait is late.
    assert.equal((page1.match(/class="mark">Late</g) || []).length, 1);
    assert.match(page1, /<tr class="late"><td>1<\/td>/);
    assert.match(page1, /background:#14110c/);
    for (const secret of ['Ana', 'Torres', 'Ben', 'Green scales', '120', '€']) assert.ok(!page1.includes(secret), secret);

    await page.getByLabel('Open for commissions').uncheck();
    await page.selectOption('[data-share="theme"]', 'light');
    await page.selectOption('[data-share="lang"]', 'es');
    const page2 = await exportQueue(page);
    assert.match(page2, /<html lang="es">/);
    assert.match(page2, /Cola de encargos · Nia Draws/);
    assert.match(page2, /Abierto a encargos: no</);
    assert.match(page2, /Con retraso/);
    assert.match(page2, /background:#fbf8f2/);
    // The interface itself stays in English.
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    const share = JSON.parse(lastOf(await posted(page, 'saveApp')).json).share;
    assert.deepEqual([share.theme, share.lang], ['light', 'es']);
    assert.equal((await lastDoc(page)).settings.openForCommissions, false);
    await context.close();
  });
});

/** The cells of a CSV text (RFC 4180 quoting). */
function parseCsv(text) {
  const rows = [[]];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"' && text[i + 1] === '"') { cell += '"'; i++; } else if (ch === '"') quoted = false; else cell += ch;
    } else if (ch === '"') quoted = true;
    else if (ch === ',') { rows[rows.length - 1].push(cell); cell = ''; } else if (ch === '\r' && text[i + 1] === '\n') { rows[rows.length - 1].push(cell); cell = ''; rows.push([]); i++; } else cell += ch;
  }
  return rows.filter((r) => r.length > 1);
}

test('CSV exports write cells that a spreadsheet would run as formulas as text; numbers stay numbers', async () => {
  const data = sampleProfile();
  const risky = ['=HYPERLINK("http://x.invalid","go")', '+SUM(1,2)', '-2+3', '@cmd', '\tTabbed', '\rReturn', 'Plain title'];
  data.commissions = risky.map((title, i) => ({ ...data.commissions[0], id: `r${i}`, title, client: i === 0 ? '=cmd|" /C calc"!A0' : 'Ana Torres', payments: [] }));
  // An overpaid one, so that a balance column holds a negative number.
  data.commissions[6].payments = [{ id: 'p', date: localDate(Date.now()), amount: 125 }];
  const { page, context } = await open({ data });
  await page.click('[data-view="settings"]');
  const commissions = parseCsv((await downloadText(page, () => page.click('[data-action="export-commissions"]'))).replace(/^\ufeff/, ''));
  const head = commissions[0];
  const col = (name) => head.indexOf(name);
  assert.deepEqual(commissions.slice(1).map((r) => r[col('title')]), risky.map((x, i) => (i < 6 ? `'${x}` : x)));
  assert.equal(commissions[1][col('client')], `'=cmd|" /C calc"!A0`);
  assert.equal(commissions[7][col('balance')], '-5.00', 'a negative number in a numeric column is left as a number');
  assert.equal(commissions[7][col('price')], '120.00');
  const sessions = parseCsv((await downloadText(page, () => page.click('[data-action="export-sessions"]'))).replace(/^\ufeff/, ''));
  assert.equal(sessions[1][1], `'${risky[0]}`);
  assert.match(sessions[1][6], /^\d+$/);
  await context.close();
});
