// Sessions imported from CSV files with a preview that changes nothing until confirmed, and
// custom fields of a profile.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { clearPosted, lastOf, pageSuite, posted } from './harness.js';
import { appDoc, sampleProfile } from './fixtures.js';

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
    assert.match(await page.locator('#import-summary').innerText(), /^4 sessions will be added\. 1 new commission will be made for 2 of them\. 5 rows are left out/);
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
    // No stage named and no earlier session: the stage is not known (never the present one).
    assert.deepEqual(find(saved, 'Book cover').sessions, [{ start: at(2025, 1, 16, 9), end: at(2025, 1, 16, 10, 30), stage: 'unknown' }]);
    const fox = saved.commissions.filter((c) => c.title === 'Fox sticker');
    assert.equal(fox.length, 1);
    assert.deepEqual(fox[0].sessions, [{ start: at(2025, 1, 17, 9), end: at(2025, 1, 17, 10), stage: 'sketch' }, { start: at(2025, 1, 18, 9), end: at(2025, 1, 18, 9, 45), stage: 'sketch' }]);
    assert.equal(fox[0].clientId, saved.clients.find((k) => k.name === 'Eva Nilsen').id);
    assert.equal(find(saved, 'Stream emotes').sessions.length, 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  // One session in each layout; all of them land on Dragon portrait at 2025-02-03 09:15 for 1 h 30,
  // before any of its work: of a stage not known. A description is kept as the session's note.
  const FORMATS = [
    ['a time tracker\'s export (start date and time, end date and time)', [
      'User,Email,Client,Project,Task,Description,Billable,Start date,Start time,End date,End time,Duration,Tags',
      'Mara,mara@example.invalid,Ana Torres,Dragon portrait,,Wings,No,2025-02-03,09:15:00,2025-02-03,10:45:00,01:30:00,'], { note: 'Wings' }],
    ['start and a duration only', [
      'Client,Project,Description,Start date,Start time,Duration',
      'Ana Torres,Dragon portrait,"Wings, second pass",2025-02-03,9:15 AM,1:30'], { note: 'Wings, second pass' }],
    ['semicolons, quoted cells and the interface\'s date order', [
      'commission;client;start;end',
      '"Dragon portrait";"Ana Torres";03/02/2025 09:15;03/02/2025 10:45'], {}],
    ['decimal hours', ['title,client,start,hours', 'Dragon portrait,Ana Torres,2025-02-03 09:15,"1,5"'], {}],
  ];
  for (const [name, lines, extra] of FORMATS) {
    test(`reads ${name}`, async () => {
      const { page, context } = await open();
      await choose(page, 'file.csv', `\ufeff${lines.join('\n')}\n`);
      await page.locator('#confirm-ok', { hasText: 'Import 1 session' }).click();
      await page.locator('#toast', { hasText: '1 session imported' }).waitFor();
      const dragon = find(await lastDoc(page), 'Dragon portrait');
      assert.deepEqual(dragon.sessions[0], { start: at(2025, 2, 3, 9, 15), end: at(2025, 2, 3, 10, 45), stage: 'unknown', ...extra });
      await context.close();
    });
  }

  test('three rows, two of them for one new title: counted as sessions and commissions, each of the stage worked before it', async () => {
    const now = Date.now();
    const pad = (n) => String(n).padStart(2, '0');
    const day = (ms) => { const d = new Date(ms); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };
    const time = (ms) => { const d = new Date(ms); return `${pad(d.getHours())}:${pad(d.getMinutes())}:00`; };
    const minute = (ms) => Math.floor(ms / 60000) * 60000;
    const row = (project, client, text, start, end) => [project, client, text, day(start), time(start), day(end), time(end)].join(',');
    const hour = 3600000;
    // Stream emotes is in Colour now; its one session, a day ago, was Line art work.
    const spans = [[minute(now - 30 * 86400000), hour], [minute(now - 29 * 86400000), 2 * hour], [minute(now - 2 * hour), hour]];
    const csv = ['Project,Client,Description,Start Date,Start Time,End Date,End Time',
      row('Pet portrait', 'Eva Nilsen', 'Blocking in', spans[0][0], spans[0][0] + spans[0][1]),
      row('Pet portrait', 'Eva Nilsen', 'Fur', spans[1][0], spans[1][0] + spans[1][1]),
      row('Stream emotes', 'Ben Okafor', 'Outlines', spans[2][0], spans[2][0] + spans[2][1])].join('\n');
    const { page, context, errors } = await open();
    await choose(page, 'tracker.csv', csv);
    assert.equal(await page.locator('#import-summary').innerText(), '3 sessions will be added. 1 new commission will be made for 2 of them.');
    await page.locator('#confirm-ok', { hasText: 'Import 3 sessions' }).click();
    await page.locator('#toast', { hasText: '3 sessions imported' }).waitFor();
    const saved = await lastDoc(page);
    const session = ([start, length], stage, note) => ({ start, end: start + length, stage, note });
    assert.deepEqual(find(saved, 'Pet portrait').sessions, [session(spans[0], 'unknown', 'Blocking in'), session(spans[1], 'unknown', 'Fur')]);
    assert.deepEqual(lastOf(find(saved, 'Stream emotes').sessions), session(spans[2], 'lineart', 'Outlines'));
    // The work of a stage not known is not counted for the commission's present stage.
    await page.click('[data-view="board"]');
    await page.click('[data-drag="c2"] .card-open');
    const byStage = await page.locator('#detail .d-section p.muted').first().innerText();
    assert.match(byStage, /Line art: 4 h/);
    assert.doesNotMatch(byStage, /Colour/);
    assert.equal(await page.locator('#detail tr[data-row="session"] .session-note').first().innerText(), '· Outlines');
    assert.deepEqual(errors, []);
    await context.close();
    const es = await open({ app: appDoc({ lang: 'es' }) });
    await choose(es.page, 'tracker.csv', csv);
    assert.equal(await es.page.locator('#import-summary').innerText(), 'Se añadirán 3 sesiones. Se creará 1 encargo nuevo para 2 de ellas.');
    await es.context.close();
  });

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

describe('custom fields', () => {
  async function addField(page, name, kind, options = '') {
    const form = page.locator('[data-form="field-add"]');
    await form.locator('[name="name"]').fill(name);
    await form.locator('[name="kind"]').selectOption(kind);
    await form.locator('[name="options"]').fill(options);
    await form.locator('button[type="submit"]').click();
  }
  const set = async (page, name, value) => {
    const input = page.locator(`#detail .custom-field:has-text("${name}") :is(input, select)`);
    if (await input.evaluate((el) => el.tagName === 'SELECT')) await input.selectOption(value);
    else { await input.fill(value); await input.dispatchEvent('change'); }
  };
  const fieldsOfDoc = async (page) => {
    const doc = await lastDoc(page);
    return Object.fromEntries(doc.fields.map((f) => [f.name, find(doc, 'Dragon portrait').fields?.[f.id]]));
  };

  test('defined in the settings, filled in the dialog with each kind checked, exported and searched', async () => {
    const { page, context, errors } = await open();
    await page.click('[data-view="settings"]');
    for (const [name, kind, options, problem] of [
      ['', 'text', '', 'Give the field a name'],
      ['Format', 'choice', '', 'at least one option'],
    ]) {
      await addField(page, name, kind, options);
      await page.locator('#fields-error', { hasText: problem }).waitFor();
    }
    await addField(page, 'Canvas', 'text');
    await addField(page, 'canvas', 'number');
    await page.locator('#fields-error', { hasText: 'already' }).waitFor();
    await addField(page, 'Size (px)', 'number');
    await addField(page, 'Board', 'link');
    await addField(page, 'Format', 'choice', 'Print, Digital, Print');
    let doc = await lastDoc(page);
    assert.deepEqual(doc.fields.map((f) => [f.name, f.kind, f.options]), [['Canvas', 'text', undefined], ['Size (px)', 'number', undefined], ['Board', 'link', undefined], ['Format', 'choice', ['Print', 'Digital']]]);

    await page.click('[data-view="board"]');
    await page.click('[data-drag="c1"] .card-open');
    // Each kind: what is typed, what is stored, or the reason it is refused (and the stored value kept).
    const CASES = [
      ['Canvas', 'A3 watercolour paper', 'A3 watercolour paper'],
      ['Size (px)', '2,480.5', 2480.5],
      ['Size (px)', 'big', 2480.5, 'not a number'],
      ['Size (px)', '-12', -12],
      ['Board', 'example.com/moodboard', 'https://example.com/moodboard'],
      ['Board', 'javascript:alert(1)', 'https://example.com/moodboard', 'not a web address'],
      ['Format', 'Digital', 'Digital'],
    ];
    for (const [name, typed, stored, problem] of CASES) {
      await set(page, name, typed);
      if (problem) await page.locator(`#detail .custom-field:has-text("${name}") .field-error`, { hasText: problem }).waitFor();
      assert.equal((await fieldsOfDoc(page))[name], stored, `${name} ← ${typed}`);
    }
    await page.keyboard.press('Escape');

    await page.click('[data-view="list"]');
    await page.fill('#search', 'watercolour');
    await page.waitForFunction(() => document.querySelectorAll('#view tbody tr').length === 1);
    assert.match(await page.locator('#view tbody').innerText(), /Dragon portrait/);

    await page.click('[data-view="settings"]');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-action="export-commissions"]')]);
    const lines = (await fs.readFile(await download.path(), 'utf8')).replace(/^\ufeff/, '').split('\r\n');
    const header = lines[0].split(',');
    assert.deepEqual(header.slice(-4), ['Canvas', 'Size (px)', 'Board', 'Format']);
    assert.ok(lines[1].startsWith('c1,') && lines[1].endsWith(',A3 watercolour paper,-12,https://example.com/moodboard,Digital'), lines[1]);
    // Removing a field with values asks first, then takes the values with it.
    await page.click('[data-action="field-remove"][aria-label="Remove the field Canvas"]');
    await page.locator('#confirm', { hasText: '1 commission has a value' }).waitFor();
    await page.click('#confirm-ok');
    await page.waitForFunction(() => !document.querySelector('[aria-label="Remove the field Canvas"]'));
    doc = await lastDoc(page);
    assert.deepEqual(doc.fields.map((f) => f.name), ['Size (px)', 'Board', 'Format']);
    assert.equal(Object.keys(find(doc, 'Dragon portrait').fields).length, 3);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
