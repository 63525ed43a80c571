// Flows a user performs in the page: commissions and clients, revisions, payments, sessions,
// sharing, export and import, languages, keyboard, layout, and documents of other versions.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { clearPosted, lastOf, pageSuite, posted, waitPosted } from './harness.js';
import { appDoc, sampleProfile } from './fixtures.js';

const suite = pageSuite();
const { open } = suite;
const lastDoc = async (page) => JSON.parse(lastOf(await posted(page, 'save')).json);

async function downloadText(page, click) {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  return { name: download.suggestedFilename(), text: await fs.readFile(await download.path(), 'utf8') };
}

describe('commissions and clients', () => {
  test('quick add creates a commission and its client, saved at once', async () => {
    const { page, context, errors } = await open();
    await page.fill('#q-title', 'Fox sticker');
    await page.fill('#q-client', 'Eva Nilsen');
    await page.fill('#q-deadline', '2031-05-04');
    await page.press('#q-title', 'Enter');
    const doc = await lastDoc(page);
    const c = lastOf(doc.commissions);
    assert.equal(c.title, 'Fox sticker');
    assert.equal(c.client, 'Eva Nilsen');
    assert.equal(c.deadline, '2031-05-04');
    assert.equal(c.done, false);
    assert.deepEqual(c.sessions, []);
    const client = doc.clients.find((k) => k.name === 'Eva Nilsen');
    assert.ok(client);
    assert.equal(c.clientId, client.id);
    await page.locator('.card-title', { hasText: 'Fox sticker' }).waitFor();

    await page.click('[data-view="clients"]');
    await page.fill('#client-new', 'Gus Romero');
    await page.click('[data-form="client-add"] button');
    assert.ok((await lastDoc(page)).clients.some((k) => k.name === 'Gus Romero'));
    await page.locator('#client-h', { hasText: 'Gus Romero' }).waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('editing fields saves each change, keeps types as keys and refuses bad values', async () => {
    const { page, context } = await open();
    await page.click('[data-drag="c3"] .card-open');
    await page.fill('#detail [data-field="title"]', 'Book cover, hardback');
    await page.fill('#detail [data-field="type"]', 'Logo');
    await page.fill('#detail [data-field="tags"]', 'print, #cover, print');
    await page.fill('#detail [data-field="currency"]', 'usd');
    await page.locator('#detail [data-field="currency"]').blur();
    let c = (await lastDoc(page)).commissions[2];
    assert.equal(c.title, 'Book cover, hardback');
    assert.equal(c.type, 'logo');
    assert.deepEqual(c.tags, ['print', 'cover']);
    assert.equal(c.currency, 'USD');
    const client = page.locator('#detail [data-field="client"]');
    await client.fill('');
    await client.pressSequentially('Zed Ono');
    await client.blur();
    const names = (await lastDoc(page)).clients.map((k) => k.name);
    assert.deepEqual(names.filter((n) => n.startsWith('Z')), ['Zed Ono']);
    assert.equal((await lastDoc(page)).commissions[2].client, 'Zed Ono');
    await clearPosted(page);
    await page.fill('#detail [data-field="price"]', '-5');
    await page.locator('#detail [data-field="price"]').blur();
    assert.deepEqual(await posted(page, 'save'), []);
    await page.locator('#detail').getByRole('button', { name: 'Mark as delivered' }).click();
    c = (await lastDoc(page)).commissions[2];
    assert.equal(c.done, true);
    assert.equal(c.stage, 'delivered');
    await context.close();
  });

  test('moving a card between stages by drag and drop', async () => {
    const { page, context } = await open();
    await page.dragAndDrop('[data-drag="c3"]', '[data-drop="review"]');
    assert.equal((await lastDoc(page)).commissions[2].stage, 'review');
    await context.close();
  });

  test('search and filters narrow the list; the archive shows done work', async () => {
    const { page, context } = await open();
    await page.click('[data-view="list"]');
    await page.locator('tbody tr').nth(3).waitFor();
    assert.equal(await page.locator('tbody tr').count(), 4);
    await page.fill('#search', 'ana');
    await page.waitForFunction(() => document.querySelectorAll('tbody tr').length === 2);
    await page.fill('#search', '');
    await page.selectOption('[data-filter="show"]', 'archive');
    await page.waitForFunction(() => document.querySelectorAll('tbody tr').length === 1);
    assert.match(await page.locator('tbody').innerText(), /Logo/);
    await context.close();
  });
});

describe('stages, clients and the queue', () => {
  test('renaming, adding and removing stages', async () => {
    const { page, context } = await open();
    await page.click('[data-view="settings"]');
    await page.fill('[data-stage-name="sketch"]', 'Rough');
    await page.locator('[data-stage-name="sketch"]').blur();
    let doc = await lastDoc(page);
    assert.equal(doc.stages[1].name, 'Rough');
    await page.click('[data-action="stage-add"]');
    doc = await lastDoc(page);
    assert.equal(doc.stages.length, 7);
    assert.equal(doc.stages[5].name, 'New stage');
    assert.equal(doc.stages[6].id, 'delivered');
    assert.equal(await page.locator('[data-action="stage-remove"][data-stage="sketch"]').isDisabled(), true);
    await page.click(`[data-action="stage-remove"][data-stage="${doc.stages[5].id}"]`);
    assert.equal((await lastDoc(page)).stages.length, 6);
    await page.click('[data-view="board"]');
    await page.locator('.column-head h2', { hasText: 'Rough' }).waitFor();
    await context.close();
  });

  test('renaming a client renames it on its commissions', async () => {
    const { page, context } = await open();
    await page.click('[data-view="clients"]');
    await page.click('[data-client="k1"]');
    await page.fill('[data-client-field="name"]', 'Ana T. Studio');
    await page.locator('[data-client-field="name"]').blur();
    const doc = await lastDoc(page);
    assert.deepEqual(doc.commissions.filter((c) => c.clientId === 'k1').map((c) => c.client), ['Ana T. Studio', 'Ana T. Studio']);
    assert.equal(doc.clients[0].name, 'Ana T. Studio');
    await context.close();
  });

  test('the calendar shows deadlines on their days and the queue flags work that cannot make it', async () => {
    const data = sampleProfile();
    const { page, context } = await open({ data });
    await page.click('[data-view="calendar"]');
    const today = page.locator('.day.is-today');
    await today.locator('.chip.today', { hasText: 'Stream emotes' }).waitFor();
    assert.equal(await today.locator('.day-num').innerText(), String(Number(data.commissions[1].deadline.slice(8))));
    const row = page.locator('tr', { hasText: 'Book cover' }).filter({ has: page.locator('td') }).last();
    await row.getByText('Will miss its deadline').waitFor();
    await page.getByText(/Whole queue done by/).waitFor();
    await context.close();
  });

  test('the month heading raises its first letter only ("Diciembre de 2026")', async () => {
    const { page, context } = await open({ app: appDoc({ lang: 'es' }) });
    await page.click('[data-view="calendar"]');
    const words = new Intl.DateTimeFormat('es-ES', { month: 'long', year: 'numeric' }).format(new Date());
    // What is drawn, not what is in the markup: a text transform would show "Diciembre De 2026".
    assert.equal(await page.locator('.month-name').innerText(), words.charAt(0).toUpperCase() + words.slice(1));
    await context.close();
  });
});

describe('revisions and money', () => {
  test('revision rounds past the included count are marked', async () => {
    const { page, context } = await open();
    await page.click('[data-drag="c2"] .card-open');
    await page.locator('[data-testid="revisions"]', { hasText: '0 of 1 revisions' }).waitFor();
    assert.equal(await page.locator('[data-testid="revisions-over"]').count(), 0);
    await page.click('[data-form="revision-add"] button');
    await page.locator('[data-testid="revisions"]', { hasText: '1 of 1 revisions' }).waitFor();
    assert.equal(await page.locator('[data-testid="revisions-over"]').count(), 0);
    await page.fill('[data-form="revision-add"] [name="note"]', 'Bigger ears');
    await page.click('[data-form="revision-add"] button');
    await page.locator('[data-testid="revisions-over"]', { hasText: '1 over the included rounds' }).waitFor();
    const c = (await lastDoc(page)).commissions[1];
    assert.equal(c.revisions.length, 2);
    assert.equal(c.revisions[1].note, 'Bigger ears');
    assert.equal(c.revisions[1].stage, 'colour');
    await page.keyboard.press('Escape');
    await page.locator('[data-drag="c2"] .badge.over').waitFor();
    await context.close();
  });

  test('a deposit plus one instalment leaves the right balance', async () => {
    const { page, context } = await open();
    await page.click('[data-drag="c3"] .card-open');
    await page.locator('[data-testid="balance"]', { hasText: '€300.00' }).waitFor();
    await page.fill('[data-form="payment-add"] [name="amount"]', '100.10');
    await page.click('[data-form="payment-add"] button[type="submit"]');
    await page.locator('[data-testid="balance"]', { hasText: '€199.90' }).waitFor();
    assert.equal(await page.locator('[data-form="payment-add"] [name="kind"]').inputValue(), 'instalment');
    await page.fill('[data-form="payment-add"] [name="amount"]', '49.9');
    await page.click('[data-form="payment-add"] button[type="submit"]');
    await page.locator('[data-testid="balance"]', { hasText: 'Balance €150.00' }).waitFor();
    await page.locator('#detail .badge.pay.partial').first().waitFor();
    const c = (await lastDoc(page)).commissions[2];
    assert.deepEqual(c.payments.map((p) => [p.kind, p.amount]), [['deposit', 100.1], ['instalment', 49.9]]);
    await page.fill('[data-form="payment-add"] [name="amount"]', '0');
    await clearPosted(page);
    await page.click('[data-form="payment-add"] button[type="submit"]');
    await page.locator('#detail .error', { hasText: 'greater than zero' }).waitFor();
    assert.deepEqual(await posted(page, 'save'), []);
    await context.close();
  });
});

describe('manual sessions', () => {
  const day = '2026-03-08';
  const cases = [
    { name: 'an end before the start is refused', start: `${day}T10:00`, end: `${day}T09:00`, error: 'The end must come after the start.' },
    { name: 'an overlap with another commission is refused', start: null, end: null, overlap: true, error: 'This time overlaps another session.' },
    { name: 'a session across the change to summer time lasts one real hour', start: `${day}T01:30`, end: `${day}T03:30`, length: 3600000 },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const data = sampleProfile();
      const { page, context } = await open({ data, timezone: 'America/New_York' });
      await page.click('[data-drag="c3"] .card-open');
      let start = c.start, end = c.end;
      if (c.overlap) {
        [start, end] = await page.evaluate((s) => {
          const f = (ms) => { const d = new Date(ms); const p = (n) => String(n).padStart(2, '0'); return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`; };
          return [f(s.start + 1800000), f(s.end + 1800000)];
        }, data.commissions[0].sessions[0]);
      }
      await page.fill('[data-form="session-add"] [name="start"]', start);
      await page.fill('[data-form="session-add"] [name="end"]', end);
      await clearPosted(page);
      await page.click('[data-form="session-add"] button[type="submit"]');
      if (c.error) {
        await page.locator('#session-error', { hasText: c.error }).waitFor();
        assert.deepEqual(await posted(page, 'save'), []);
      } else {
        const s = (await lastDoc(page)).commissions[2].sessions[0];
        assert.equal(s.end - s.start, c.length);
        assert.equal(s.start, Date.UTC(2026, 2, 8, 6, 30));
      }
      await context.close();
    });
  }

  test('editing and removing a session', async () => {
    const { page, context } = await open();
    await page.click('[data-drag="c1"] .card-open');
    await page.locator('[data-action="session-edit"]').first().click();
    const form = page.locator('[data-form="session-edit"]');
    // One hour after the start shown, written as the field writes it (the hour may pass midnight).
    const start = await form.locator('[name="start"]').inputValue();
    const [d, mo, y, h, mi] = start.split(/[/ :]/).map(Number);
    const end = new Date(y, mo - 1, d, h + 1, mi);
    const two = (n) => String(n).padStart(2, '0');
    await form.locator('[name="end"]').fill(`${two(end.getDate())}/${two(end.getMonth() + 1)}/${end.getFullYear()} ${two(end.getHours())}:${two(end.getMinutes())}`);
    await form.locator('button[type="submit"]').click();
    const sessions = (await lastDoc(page)).commissions[0].sessions;
    assert.deepEqual(sessions.map((s) => s.end - s.start), [2 * 3600000, 3600000]);
    await page.locator('[data-action="session-remove"]').first().click();
    assert.equal((await lastDoc(page)).commissions[0].sessions.length, 1);
    await context.close();
  });
});

describe('sharing and backup', () => {
  test('the public queue page holds no client name unless allowed', async () => {
    const { page, context } = await open();
    await page.click('[data-view="settings"]');
    const hidden = await downloadText(page, () => page.click('[data-action="export-queue"]'));
    assert.match(hidden.name, /\.html$/);
    for (const name of ['Ana', 'Torres', 'Ben', 'Cy Lindqvist']) assert.ok(!hidden.text.includes(name), name);
    assert.match(hidden.text, /Client [A-Z0-9]{4}/);
    assert.ok(!hidden.text.includes('120'), 'no prices');
    assert.equal((hidden.text.match(/<tr[^>]*><td>/g) || []).length, 4);
    await page.getByLabel('Show client names on the queue page').check();
    assert.equal(JSON.parse(lastOf(await posted(page, 'saveApp')).json).share.names, true);
    const shown = await downloadText(page, () => page.click('[data-action="export-queue"]'));
    assert.match(shown.text, /Ana Torres/);
    await context.close();
  });

  test('CSV of sessions and of commissions, and the JSON backup', async () => {
    const data = sampleProfile();
    data.commissions[0].title = 'Dragon, "big" portrait';
    const { page, context } = await open({ data });
    await page.click('[data-view="settings"]');
    const sessions = await downloadText(page, () => page.click('[data-action="export-sessions"]'));
    const lines = sessions.text.replace(/^\ufeff/, '').trim().split('\r\n');
    assert.equal(lines[0], 'commission_id,commission,client,stage,start_local,end_local,start_ms,end_ms,minutes');
    assert.equal(lines.length, 1 + 5);
    assert.ok(lines[1].startsWith('c1,"Dragon, ""big"" portrait",Ana Torres,Sketch,'));
    assert.ok(lines[1].endsWith(',120'));
    const commissions = await downloadText(page, () => page.click('[data-action="export-commissions"]'));
    const rows = commissions.text.replace(/^\ufeff/, '').trim().split('\r\n');
    assert.equal(rows.length, 6);
    assert.match(rows[1], /,120\.00,EUR,40\.00,80\.00,3\.50,/);
    const backup = await downloadText(page, () => page.click('[data-action="export-backup"]'));
    const parsed = JSON.parse(backup.text);
    assert.equal(parsed.format, 'tarvelle-backup');
    assert.deepEqual(parsed.document, await page.evaluate(() => window.__tarvelle.state.doc));
    await context.close();
  });

  const damaged = [
    ['not JSON', '{"format":"tarvelle-backup",', 'not valid JSON'],
    ['not a backup', '{"commissions":[]}', 'not a Tarvelle backup'],
    ['a session ending before it starts', null, 'damaged (commissions[1].sessions[0])'],
    ['a repeated commission id', 'dup', 'damaged (commissions[1].id)'],
  ];
  for (const [name, text, message] of damaged) {
    test(`importing a backup with ${name} changes nothing`, async () => {
      const { page, context } = await open();
      const before = await page.evaluate(() => JSON.stringify(window.__tarvelle.state.doc));
      const good = sampleProfile();
      let body = text;
      if (text === null) {
        good.commissions[1].sessions[0].end = good.commissions[1].sessions[0].start - 1;
        body = JSON.stringify({ format: 'tarvelle-backup', version: 1, document: good });
      } else if (text === 'dup') {
        good.commissions[1].id = 'c1';
        body = JSON.stringify({ format: 'tarvelle-backup', version: 1, document: good });
      }
      await page.click('[data-view="settings"]');
      await page.setInputFiles('[data-action-change="import"]', { name: 'backup.json', mimeType: 'application/json', buffer: Buffer.from(body) });
      await page.locator('#import-error', { hasText: message }).waitFor();
      assert.match(await page.locator('#import-error').innerText(), /Nothing was changed/);
      assert.deepEqual(await posted(page, 'save'), []);
      assert.equal(await page.evaluate(() => JSON.stringify(window.__tarvelle.state.doc)), before);
      await context.close();
    });
  }

  test('importing a good backup replaces the profile after confirmation', async () => {
    const { page, context } = await open();
    const other = sampleProfile();
    other.commissions = other.commissions.slice(0, 2);
    other.running = { id: 'c1', start: Date.now() - 1000 };
    other.futureMember = { kept: true };
    await page.click('[data-view="settings"]');
    await page.setInputFiles('[data-action-change="import"]', { name: 'b.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify({ format: 'tarvelle-backup', version: 1, document: other })) });
    await page.locator('#confirm', { hasText: 'backup of 2 commissions' }).waitFor();
    await page.click('#confirm-ok');
    await waitPosted(page, 'save');
    const save = lastOf(await posted(page, 'save'));
    assert.equal('run' in save, false);
    const doc = JSON.parse(save.json);
    assert.equal(doc.commissions.length, 2);
    assert.equal(doc.running, null);
    assert.deepEqual(doc.futureMember, { kept: true });
    await context.close();
  });
});

test('a document of an older version keeps its unknown members through every save', async () => {
  const data = {
    version: 0,
    legacy: { theme: 'old', list: [1, 2, 3] },
    commissions: [
      { id: 17, client: 'Ana', title: 'Old one', deadline: '2030-01-01', done: false, sessions: [{ start: 1000, end: 61000, device: 'laptop' }], colour: 'teal', rate: { per: 'hour' } },
      { id: 'x2', client: 'Ben', title: 'Second', sessions: 'not a list', extra: [null, true] },
    ],
    running: null,
    updatedAt: 5,
    sync: { dirty: false, rev: 42, remote: 'abc' },
    zLast: 'keep me last',
  };
  const { page, context } = await open({ data: structuredClone(data) });
  await page.click('[data-action="timer"][data-c="17"]');
  await page.waitForTimeout(1100);
  await page.click('#timer-chip [data-action="timer"]');
  await page.click('[data-drag="x2"] .card-open');
  await page.fill('#detail [data-field="notes"]', 'new note');
  await page.locator('#detail [data-field="notes"]').blur();
  const saves = await posted(page, 'save');
  assert.ok(saves.length >= 3);
  for (const save of saves) {
    const doc = JSON.parse(save.json);
    assert.deepEqual(doc.legacy, data.legacy);
    assert.equal(doc.version, 0);
    assert.equal(doc.zLast, 'keep me last');
    assert.equal(doc.sync.rev, 42);
    assert.equal(doc.sync.remote, 'abc');
    const [a, b] = doc.commissions;
    assert.equal(a.id, 17);
    assert.equal(a.colour, 'teal');
    assert.deepEqual(a.rate, { per: 'hour' });
    assert.deepEqual(a.sessions[0], { start: 1000, end: 61000, device: 'laptop' });
    assert.deepEqual(b.extra, [null, true]);
    assert.equal(b.sessionsUnreadable, 'not a list');
    const keys = Object.keys(doc);
    assert.deepEqual(keys.slice(0, 7), ['version', 'legacy', 'commissions', 'running', 'updatedAt', 'sync', 'zLast']);
  }
  // The first save keeps the unreadable sessions aside; the next one starts the run.
  assert.equal(saves[0].run, undefined);
  const started = saves.find((m) => m.run);
  const first = JSON.parse(started.json);
  assert.deepEqual(started.run, { name: 'Old one — Ana', start: first.running.start, base: 60000 });
  assert.equal(first.running.id, 17);
  assert.equal(JSON.parse(lastOf(saves).json).commissions[1].notes, 'new note');
  await context.close();
});

test('language switch re-renders every view with no text left untranslated', async () => {
  const { page, context, errors } = await open();
  const views = ['board', 'list', 'calendar', 'clients', 'insight', 'reports', 'settings'];
  const headings = {
    en: ['Queued', 'Commissions', 'Calendar', 'Clients', 'Insight', 'Reports', 'Settings'],
    es: ['En cola', 'Encargos', 'Calendario', 'Clientes', 'Análisis', 'Informes', 'Ajustes'],
  };
  const texts = {};
  for (const lang of ['en', 'es', 'en']) {
    await page.click('[data-view="settings"]');
    await page.click(`input[name="lang"][value="${lang}"]`);
    await page.locator('html').and(page.locator(`[lang="${lang}"]`)).waitFor();
    for (const [i, view] of views.entries()) {
      await page.click(`[data-view="${view}"]`);
      if (view === 'clients') await page.click('.client-row >> nth=0');
      await page.locator('#view').getByText(headings[lang][i], { exact: true }).first().waitFor();
      texts[`${lang}-${view}`] = await page.locator('body').innerText();
    }
    await page.click('[data-view="board"]');
    await page.click('[data-drag="c1"] .card-open');
    texts[`${lang}-detail`] = await page.locator('#detail').innerText();
    await page.keyboard.press('Escape');
  }
  for (const view of [...views, 'detail']) assert.notEqual(texts[`en-${view}`], texts[`es-${view}`], view);
  const spanish = ['Tablero', 'Ajustes', 'Etapa', 'Cronómetro', 'Añadir', 'Entrega', 'Pagado', 'Sin pagar'];
  for (const view of [...views, 'detail']) for (const word of spanish) assert.ok(!texts[`en-${view}`].includes(word), `${word} in ${view}`);
  assert.match(texts['es-detail'], /Añadir sesión/);
  assert.deepEqual(await page.evaluate(() => [...window.__tarvelle.missingTexts]), []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('date fields follow the system order of the interface language, or the one chosen', async () => {
  // lang, system locale, date order setting → what the fields ask for and how 12/05/2031 is read.
  const cases = [
    { lang: 'en', locale: 'en-US', pattern: 'mm/dd/yyyy', read: '2031-12-05', shown: '12/05/2031' },
    { lang: 'en', locale: 'en-GB', pattern: 'dd/mm/yyyy', read: '2031-05-12', shown: '12/05/2031' },
    { lang: 'es', locale: 'en-US', pattern: 'dd/mm/aaaa', read: '2031-05-12', shown: '12/05/2031' },
    { lang: 'en', locale: 'de-DE', pattern: 'dd/mm/yyyy', read: '2031-05-12', shown: '12/05/2031' },
    { lang: 'es', locale: 'es-ES', order: 'mdy', pattern: 'mm/dd/aaaa', read: '2031-12-05', shown: '12/05/2031' },
    { lang: 'en', locale: 'en-US', order: 'ymd', pattern: 'yyyy-mm-dd', read: null, typed: '2031-05-12', shown: '2031-05-12' },
  ];
  for (const c of cases) {
    const what = `${c.lang} on ${c.locale}${c.order ? ` set to ${c.order}` : ''}`;
    const { page, context, errors } = await open({ app: appDoc({ lang: c.lang, ...(c.order ? { dateOrder: c.order } : {}) }), locale: c.locale });
    assert.equal(await page.getAttribute('#q-deadline', 'placeholder'), c.pattern, what);
    await page.fill('#q-title', 'Dated job');
    await page.fill('#q-deadline', c.typed || '12/05/2031');
    await page.press('#q-title', 'Enter');
    const made = lastOf((await lastDoc(page)).commissions);
    assert.equal(made.deadline, c.read || c.typed, what);
    await page.click(`[data-drag="${made.id}"] .card-open`);
    assert.equal(await page.inputValue('#detail [data-field="deadline"]'), c.shown, what);
    // A day that does not exist in that order is refused, in the words of that order.
    await page.keyboard.press('Escape');
    await clearPosted(page);
    await page.fill('#q-title', 'Bad date');
    await page.fill('#q-deadline', c.pattern.startsWith('mm') ? '13/20/2031' : '20/13/2031');
    await page.press('#q-title', 'Enter');
    await page.locator('#toast', { hasText: c.pattern }).waitFor();
    assert.deepEqual(await posted(page, 'save'), [], what);
    assert.deepEqual(errors, []);
    await context.close();
  }
  // The setting, chosen in the page, is kept in app.json and changes the fields at once.
  const { page, context } = await open({ app: appDoc({ lang: 'en' }), locale: 'en-US' });
  await page.click('[data-view="settings"]');
  await page.selectOption('[data-setting="date-order"]', 'dmy');
  assert.equal(JSON.parse(lastOf(await posted(page, 'saveApp')).json).dateOrder, 'dmy');
  assert.equal(await page.getAttribute('#q-deadline', 'placeholder'), 'dd/mm/yyyy');
  assert.match(await page.locator('[data-setting="date-order"] option[value="auto"]').innerText(), /12\/20\/2026/);
  // The payment list writes its dates in the interface language too.
  await page.click('[data-view="board"]');
  await page.click('[data-drag="c1"] .card-open');
  await page.locator('#d-money').scrollIntoViewIfNeeded();
  assert.ok(!(await page.locator('#detail').innerText()).match(/\b\d{4}-\d{2}-\d{2}\b/), 'no YYYY-MM-DD left');
  await context.close();
});

test('keyboard: shortcuts for the common actions and a dialog that keeps focus', async () => {
  const { page, context } = await open();
  await page.keyboard.press('2');
  await page.locator('[data-view="list"][aria-current="page"]').waitFor();
  await page.keyboard.press('n');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'q-title');
  await page.keyboard.type('Keyboard job');
  await page.keyboard.press('Enter');
  assert.equal(lastOf((await lastDoc(page)).commissions).title, 'Keyboard job');
  await page.locator('#view').focus();
  await page.keyboard.press('/');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'search');
  await page.locator('#view').focus();
  await clearPosted(page);
  await page.keyboard.press('t');
  assert.ok(lastOf(await posted(page, 'save')).run, 'a run started');
  await page.keyboard.press('t');
  assert.equal('run' in lastOf(await posted(page, 'save')), false);
  await page.keyboard.press('?');
  await page.locator('#confirm', { hasText: 'Keyboard shortcuts' }).waitFor();
  await page.keyboard.press('Escape');
  await page.keyboard.press('1');
  await page.locator('[data-drag]').first().waitFor();
  await page.locator('.card-open').first().focus();
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'd-title');
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press('Tab');
    assert.ok(await page.evaluate(() => document.getElementById('detail').contains(document.activeElement) || document.activeElement === document.body));
  }
  await context.close();
});

test('every theme keeps text readable: contrast of at least 4.5 to 1', async () => {
  const { page, context } = await open();
  await page.click('[data-view="settings"]');
  const custom = [['#ffffff', '#ffff00'], ['#000000', '#0000ff'], ['#777777', '#808080']];
  const measure = () => page.evaluate(() => {
    const css = getComputedStyle(document.documentElement);
    const v = (name) => css.getPropertyValue(name).trim();
    const lum = (hex) => {
      const h = hex.replace('#', '');
      const full = h.length === 3 ? h.replace(/./g, (x) => x + x) : h;
      const [r, g, b] = [0, 2, 4].map((i) => parseInt(full.slice(i, i + 2), 16) / 255).map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const ratio = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
    const bg = v('--bg');
    return { fg: ratio(v('--fg'), bg), muted: ratio(v('--muted'), bg), accentText: ratio(v('--accent-text'), bg), late: ratio(v('--late'), bg), on: ratio(v('--on'), v('--accent')) };
  });
  for (const preset of ['amber', 'ink', 'moss', 'paper', 'sky']) {
    await page.click(`[data-preset="${preset}"]`);
    for (const [k, r] of Object.entries(await measure())) assert.ok(r >= 4.5, `${preset} ${k}: ${r.toFixed(2)}`);
  }
  for (const [color, accent] of custom) {
    await page.locator('input[data-theme="color"]').evaluate((el, value) => { el.value = value; el.dispatchEvent(new Event('change', { bubbles: true })); }, color);
    await page.locator('input[data-theme="accent"]').evaluate((el, value) => { el.value = value; el.dispatchEvent(new Event('change', { bubbles: true })); }, accent);
    for (const [k, r] of Object.entries(await measure())) assert.ok(r >= 4.5, `${color}/${accent} ${k}: ${r.toFixed(2)}`);
  }
  await context.close();
});

describe('layout', () => {
  for (const [width, height] of [[860, 580], [1280, 800], [3840, 2160]]) {
    test(`no view breaks the layout at ${width} x ${height}`, async () => {
      const { page, context } = await open({ viewport: { width, height } });
      for (const view of ['board', 'list', 'calendar', 'clients', 'insight', 'reports', 'settings']) {
        await page.click(`[data-view="${view}"]`);
        await page.locator(`#view[data-view="${view}"]`).waitFor();
        const box = await page.evaluate(() => {
          const root = document.documentElement;
          const top = document.querySelector('.topbar').getBoundingClientRect();
          const controls = [...document.querySelectorAll('.topbar input, .topbar button')].map((el) => el.getBoundingClientRect());
          return { scrollW: root.scrollWidth, scrollH: root.scrollHeight, w: innerWidth, h: innerHeight, topH: top.height, outside: controls.filter((r) => r.right > innerWidth + 1 || r.width < 24).length };
        });
        assert.ok(box.scrollW <= box.w && box.scrollH <= box.h, `${view}: page scrolls (${JSON.stringify(box)})`);
        assert.equal(box.outside, 0, `${view}: top bar controls cut off`);
        assert.ok(box.topH < 130, `${view}: top bar too tall`);
      }
      await context.close();
    });
  }
});

test('without a host the page works in memory and local storage, and says so', async () => {
  const { page, context, errors } = await open({ withHost: false, locale: 'en-US' });
  await page.getByText('Not connected to the Tarvelle program').waitFor();
  await page.fill('#q-title', 'Offline job');
  await page.press('#q-title', 'Enter');
  await page.reload();
  await page.locator('.card-title', { hasText: 'Offline job' }).waitFor();
  assert.deepEqual(errors, []);
  await context.close();
});

test('the page loads only its own files and breaks no rule of its security policy', async () => {
  const { page, context } = await open({ withHost: true });
  const requests = [];
  const violations = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('console', (m) => { if (/Content Security Policy/i.test(m.text())) violations.push(m.text()); });
  await page.reload();
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  for (const view of ['list', 'calendar', 'clients', 'insight', 'reports', 'settings', 'board']) await page.click(`[data-view="${view}"]`);
  await page.click('[data-drag="c1"] .card-open');
  assert.ok(requests.length > 3);
  for (const url of requests) assert.ok(url.startsWith(suite.server.url) || url.startsWith('blob:') || url.startsWith('data:'), url);
  assert.deepEqual(violations, []);
  await context.close();
});
