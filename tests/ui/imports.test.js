// Sessions imported from CSV files with a preview that changes nothing until confirmed, and
// custom fields of a profile.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { clearPosted, lastOf, pageSuite, posted } from './harness.js';
import { sampleProfile } from './fixtures.js';

const suite = pageSuite();
const { open } = suite;
const at = (y, m, d, h = 0, min = 0) => new Date(y, m - 1, d, h, min).getTime();
const lastDoc = async (page) => JSON.parse(lastOf(await posted(page, 'save')).json);
const find = (doc, title) => doc.commissions.find((c) => c.title === title);

async function choose(page, name, text) {
  if (!(await page.locator('#view[data-view="settings"]').count())) await page.click('[data-view="settings"]');
  // The file goes to the input of the settings as drawn, not to one a pending redraw replaces.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.setInputFiles('[data-action-change="import-sessions"]', { name, mimeType: 'text/csv', buffer: Buffer.from(text) });
}

const preview = (page) => page.locator('#confirm tbody tr').evaluateAll((rows) => rows.map((r) => [Number(r.dataset.line), r.lastElementChild.textContent.trim()]));

describe('importing sessions from CSV', () => {
  test('the page\'s own export brought back in changes nothing', async () => {
    const { page, context } = await open();
    await page.click('[data-view="settings"]');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-action="export-sessions"]')]);
    const text = await fs.readFile(await download.path(), 'utf8');
    await clearPosted(page);
    await choose(page, 'sessions.csv', text);
    await page.locator('#confirm', { hasText: 'Import sessions' }).waitFor();
    const rows = await preview(page);
    assert.equal(rows.length, 5);
    assert.ok(rows.every(([, what]) => what === 'Already recorded'), JSON.stringify(rows));
    assert.equal(await page.locator('#confirm-ok').isDisabled(), true);
    await page.keyboard.press('Escape');
    assert.deepEqual(await posted(page, 'save'), []);
    await context.close();
  });

  test('each row is matched, made new, or left out with its reason; confirming adds exactly the shown sessions', async () => {
    const doc = sampleProfile();
    const c2 = doc.commissions[1].sessions[0];
    const ms = (y, m, d, h) => at(y, m, d, h);
    const future = Date.now() + 7 * 86400000;
    const csv = [
      'commission_id,commission,client,stage,start_local,end_local,start_ms,end_ms,minutes',
      `c1,Dragon portrait,Ana Torres,Line art,,,${ms(2025, 1, 15, 10)},${ms(2025, 1, 15, 12)},120`, // by id: line art
      `,book cover,CY LINDQVIST,,2025-01-16T09:00,2025-01-16T10:30,,,`, // by title and client, any case
      `,Fox sticker,Eva Nilsen,Sketch,2025-01-17T09:00,2025-01-17T10:00,,,`, // new commission and client
      `,Fox sticker,Eva Nilsen,,2025-01-18T09:00,,,,45`, // the same new commission; the length from minutes
      `c2,Stream emotes,Ben Okafor,,,,${c2.start + 60000},${c2.end + 60000},`, // overlaps recorded work
      `,Fox sticker,Eva Nilsen,,,,${future},${future + 3600000},`, // in the future
      `,Dragon portrait,Ana Torres,,2025-01-19T11:00,2025-01-19T10:00,,,`, // ends before it starts
      `,Dragon portrait,Ana Torres,,yesterday at noon,2025-01-19T10:00,,,`, // unreadable start
      `,,Ana Torres,,2025-01-20T11:00,2025-01-20T12:00,,,`, // no title
    ].join('\r\n');
    const { page, context, errors } = await open({ data: doc });
    await choose(page, 'mixed.csv', csv);
    await page.locator('#confirm', { hasText: 'Import sessions' }).waitFor();
    assert.deepEqual(await preview(page), [
      [2, 'Added to “Dragon portrait”'], [3, 'Added to “Book cover”'], [4, 'Added to a new commission'], [5, 'Added to a new commission'],
      [6, 'Overlaps other work'], [7, 'Ends in the future'], [8, 'The end must come after the start.'], [9, 'No start that can be read'], [10, 'No commission title'],
    ]);
    assert.match(await page.locator('#import-summary').innerText(), /4 sessions will be added, 1 of them to new commissions\. 5 rows are left out/);
    // Cancelled: nothing changes.
    await page.locator('#confirm button[value="cancel"]').click();
    assert.deepEqual(await posted(page, 'save'), []);
    await choose(page, 'mixed.csv', csv);
    await page.locator('#confirm-ok', { hasText: 'Import 4 sessions' }).click();
    await page.locator('#toast', { hasText: '4 sessions imported' }).waitFor();
    const saved = await lastDoc(page);
    const dragon = find(saved, 'Dragon portrait');
    assert.deepEqual(dragon.sessions[0], { start: ms(2025, 1, 15, 10), end: ms(2025, 1, 15, 12), stage: 'lineart' });
    assert.equal(dragon.sessions.length, 3);
    assert.deepEqual(find(saved, 'Book cover').sessions, [{ start: at(2025, 1, 16, 9), end: at(2025, 1, 16, 10, 30), stage: 'queued' }]);
    const fox = saved.commissions.filter((c) => c.title === 'Fox sticker');
    assert.equal(fox.length, 1);
    assert.deepEqual(fox[0].sessions, [{ start: at(2025, 1, 17, 9), end: at(2025, 1, 17, 10), stage: 'sketch' }, { start: at(2025, 1, 18, 9), end: at(2025, 1, 18, 9, 45), stage: 'queued' }]);
    assert.equal(fox[0].clientId, saved.clients.find((k) => k.name === 'Eva Nilsen').id);
    assert.equal(find(saved, 'Stream emotes').sessions.length, 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  // One session in each layout; all of them land on Dragon portrait at 2025-02-03 09:15 for 1 h 30.
  const FORMATS = [
    ['a time tracker\'s export (start date and time, end date and time)', [
      'User,Email,Client,Project,Task,Description,Billable,Start date,Start time,End date,End time,Duration,Tags',
      'Mara,mara@example.invalid,Ana Torres,Dragon portrait,,Wings,No,2025-02-03,09:15:00,2025-02-03,10:45:00,01:30:00,']],
    ['start and a duration only', [
      'Client,Project,Description,Start date,Start time,Duration',
      'Ana Torres,Dragon portrait,"Wings, second pass",2025-02-03,9:15 AM,1:30']],
    ['semicolons, quoted cells and the interface\'s date order', [
      'commission;client;start;end',
      '"Dragon portrait";"Ana Torres";03/02/2025 09:15;03/02/2025 10:45']],
    ['decimal hours', ['title,client,start,hours', 'Dragon portrait,Ana Torres,2025-02-03 09:15,"1,5"']],
  ];
  for (const [name, lines] of FORMATS) {
    test(`reads ${name}`, async () => {
      const { page, context } = await open();
      await choose(page, 'file.csv', `\ufeff${lines.join('\n')}\n`);
      await page.locator('#confirm-ok', { hasText: 'Import 1 session' }).click();
      await page.locator('#toast', { hasText: '1 session imported' }).waitFor();
      const dragon = find(await lastDoc(page), 'Dragon portrait');
      assert.deepEqual(dragon.sessions[0], { start: at(2025, 2, 3, 9, 15), end: at(2025, 2, 3, 10, 45), stage: 'sketch' });
      await context.close();
    });
  }

  test('a cell protected from spreadsheet formulas reads as written', async () => {
    const { page, context } = await open();
    await choose(page, 'f.csv', 'commission,client,start,end\n\'=SUM(A1),\'@home,2025-02-03 09:15,2025-02-03 10:45\n');
    await page.locator('#confirm-ok').click();
    await page.locator('#toast', { hasText: '1 session imported' }).waitFor();
    const made = lastOf((await lastDoc(page)).commissions);
    assert.deepEqual([made.title, made.client], ['=SUM(A1)', '@home']);
    await context.close();
  });

  test('a file without session columns is refused with nothing changed', async () => {
    const { page, context } = await open();
    for (const text of ['', 'name,notes\nAna,hello\n', '{"format":"tarvelle-backup"}']) {
      await choose(page, 'x.csv', text);
      await page.locator('#sessions-import-error', { hasText: 'Nothing was changed' }).waitFor();
      assert.equal(await page.locator('#confirm[open]').count(), 0);
    }
    assert.deepEqual(await posted(page, 'save'), []);
    await context.close();
  });
});
