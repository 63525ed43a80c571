// Time away: the page's question about a span the host reports, the exact sessions each answer
// leaves, and the settings the host reads.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { HOST, clearPosted, lastOf, pageSuite, posted } from './harness.js';
import { appDoc, sampleProfile } from './fixtures.js';

const MINUTE = 60000;
const { open } = pageSuite();

/** A profile made at `now` whose commission c1 (Dragon portrait) has been timed since `start`. */
function running(start, now = Date.now()) {
  const doc = sampleProfile(now);
  doc.running = { id: 'c1', start };
  return doc;
}

async function tell(page, from, to, reason = 'idle') {
  await page.evaluate((m) => window.__hostSend(m), { type: 'away', from, to, reason });
}

const c1 = (doc) => doc.commissions.find((c) => c.id === 'c1');

test('the page says it listens once, and a span told then is asked', async () => {
  const now = new Date(2026, 2, 10, 12, 0, 0).getTime();
  const { page, errors } = await open({ data: running(now - 60 * MINUTE, now), clock: now });
  await page.waitForFunction(() => window.__posted.some((m) => m.type === 'awayReady'));
  assert.equal((await posted(page, 'awayReady')).length, 1);
  await tell(page, now - 40 * MINUTE, now - 10 * MINUTE);
  await page.locator('#away').waitFor();
  assert.deepEqual(errors, []);
});

describe('the question', () => {
  // Noon on a fixed day: the span and the run lie within one day, and every profile of these
  // cases is made at the same moment as the page's own present.
  const now = new Date(2026, 2, 10, 12, 0, 0).getTime();
  const start = now - 60 * MINUTE;
  const from = now - 40 * MINUTE;
  const to = now - 10 * MINUTE;
  const before = c1(running(start, now)).sessions;
  const cases = [
    { answer: 'Keep', save: false, sessions: before, running: { id: 'c1', start } },
    { answer: 'Discard', save: true, sessions: [...before, { start, end: from, stage: 'sketch' }], running: { id: 'c1', start: to } },
    { answer: 'Discard and stop', save: true, sessions: [...before, { start, end: from, stage: 'sketch' }], running: null },
  ];
  for (const c of cases) {
    test(`${c.answer} during a run`, async () => {
      const data = running(start, now);
      const { page, context, errors } = await open({ data, clock: now });
      await tell(page, from, to);
      const dialog = page.locator('#away');
      await dialog.waitFor();
      const time = (ms) => new Date(ms).toLocaleTimeString('en-GB', { hour: '2-digit', minute: '2-digit' });
      assert.equal(await dialog.locator('#away-text').innerText(),
        `You were away from ${time(from)} to ${time(to)} (30 min) while timing Dragon portrait.`);
      assert.deepEqual(await dialog.locator('button').allInnerTexts(), ['Keep', 'Discard', 'Discard and stop']);
      await dialog.getByRole('button', { name: c.answer, exact: true }).click();
      await page.waitForFunction(() => window.__posted.some((m) => m.type === 'awayDone'));
      const all = await posted(page);
      assert.deepEqual(lastOf(all), { type: 'awayDone', from, to });
      const saves = all.filter((m) => m.type === 'save');
      assert.equal(saves.length, c.save ? 1 : 0);
      if (c.save) {
        const doc = JSON.parse(saves[0].json);
        assert.deepEqual(c1(doc).sessions, c.sessions);
        assert.deepEqual(doc.running, c.running);
        assert.equal(doc.sync.dirty, true);
        // The host's mirror follows: the run goes on from the return, or has ended.
        if (c.running) assert.deepEqual(saves[0].run, { name: 'Dragon portrait — Ana Torres', start: to, base: 3.5 * 3600000 + (from - start) });
        else assert.equal(saves[0].run, undefined);
      }
      assert.equal(await dialog.isVisible(), false);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('after the run has ended, Discard cuts the absence out of the session it recorded', async () => {
    const data = sampleProfile();
    const session = c1(data).sessions[1];
    const gone = { from: session.start + 20 * MINUTE, to: session.start + 50 * MINUTE };
    const { page, context, errors } = await open({ data });
    await tell(page, gone.from, gone.to, 'lock');
    const dialog = page.locator('#away');
    await dialog.waitFor();
    assert.deepEqual(await dialog.locator('button').allInnerTexts(), ['Keep', 'Discard']);
    await dialog.getByRole('button', { name: 'Discard', exact: true }).click();
    await page.waitForFunction(() => window.__posted.some((m) => m.type === 'awayDone'));
    const doc = JSON.parse((await posted(page, 'save'))[0].json);
    assert.deepEqual(c1(doc).sessions.slice(1), [
      { start: session.start, end: gone.from, stage: session.stage },
      { start: gone.to, end: session.end, stage: session.stage },
    ]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('nothing to ask: no counted time in the span, the same span twice, or a kind the settings no longer count', async () => {
    const now = Date.now();
    const cases = [
      { name: 'no session there', app: appDoc(), data: sampleProfile(), span: [now - 5 * MINUTE, now - 2 * MINUTE, 'idle'] },
      { name: 'idle with the threshold off', app: appDoc({ away: { idleMinutes: 0 } }), data: running(now - 60 * MINUTE), span: [now - 30 * MINUTE, now - MINUTE, 'idle'] },
      { name: 'a lock that no longer counts', app: appDoc({ away: { lock: false } }), data: running(now - 60 * MINUTE), span: [now - 30 * MINUTE, now - MINUTE, 'lock'] },
      { name: 'sleep while sleep ends the run', app: appDoc(), data: running(now - 60 * MINUTE), span: [now - 30 * MINUTE, now - MINUTE, 'sleep'] },
    ];
    for (const c of cases) {
      const { page, context, errors } = await open({ app: c.app, data: c.data });
      await tell(page, ...c.span);
      await page.waitForFunction(() => window.__posted.some((m) => m.type === 'awayDone'));
      assert.equal(await page.locator('#away').isVisible(), false, c.name);
      assert.deepEqual(await posted(page, 'awayDone'), [{ type: 'awayDone', from: c.span[0], to: c.span[1] }], c.name);
      assert.deepEqual(await posted(page, 'save'), [], c.name);
      assert.deepEqual(errors, [], c.name);
      await context.close();
    }
    // Told twice (a reload of the host's list while the question shows): asked once.
    const { page, context } = await open({ data: running(now - 60 * MINUTE) });
    await tell(page, now - 30 * MINUTE, now - 5 * MINUTE);
    await tell(page, now - 30 * MINUTE, now - 5 * MINUTE);
    await page.locator('#away').getByRole('button', { name: 'Keep' }).click();
    await page.waitForFunction(() => window.__posted.some((m) => m.type === 'awayDone'));
    await page.waitForTimeout(200);
    assert.equal(await page.locator('#away').isVisible(), false);
    assert.equal((await posted(page, 'awayDone')).length, 1);
    await context.close();
  });

  test('Escape does not put the question away, and a second span is asked after the first', async () => {
    const now = Date.now();
    const { page, context } = await open({ app: appDoc({ lang: 'es' }), data: running(now - 90 * MINUTE) });
    await tell(page, now - 80 * MINUTE, now - 60 * MINUTE, 'sleep');  // not counted: sleep ends runs
    await tell(page, now - 50 * MINUTE, now - 40 * MINUTE, 'lock');
    await tell(page, now - 30 * MINUTE, now - 20 * MINUTE, 'idle');
    const dialog = page.locator('#away');
    await dialog.waitFor();
    await page.keyboard.press('Escape');
    assert.equal(await dialog.isVisible(), true);
    assert.match(await dialog.innerText(), /Estuviste fuera de .* \(10 min\) mientras cronometrabas Dragon portrait/);
    await dialog.getByRole('button', { name: 'Descartar', exact: true }).click();
    await page.waitForFunction(() => window.__posted.filter((m) => m.type === 'awayDone').length === 2);
    assert.equal(await dialog.isVisible(), true, 'the next one');
    await dialog.getByRole('button', { name: 'Descartar', exact: true }).click();
    await page.waitForFunction(() => window.__posted.filter((m) => m.type === 'awayDone').length === 3);
    const doc = JSON.parse(lastOf(await posted(page, 'save')).json);
    assert.deepEqual(c1(doc).sessions.slice(2).map((s) => [s.start, s.end]), [
      [now - 90 * MINUTE, now - 50 * MINUTE], [now - 40 * MINUTE, now - 30 * MINUTE]]);
    assert.deepEqual(doc.running, { id: 'c1', start: now - 20 * MINUTE });
    await context.close();
  });
});

describe('settings', () => {
  test('threshold, lock and sleep are saved in app.json for the host', async () => {
    const { page, context, errors } = await open();
    await page.click('[data-view="settings"]');
    const panel = page.locator('section[aria-labelledby="s-away"]');
    assert.equal(await panel.locator('select').inputValue(), '10');
    assert.deepEqual(await panel.locator('option').allInnerTexts(), ['Never', '5 min', '10 min', '15 min', '20 min', '30 min', '60 min']);
    await clearPosted(page);
    await panel.locator('select').selectOption('0');
    await panel.getByLabel('A locked screen counts as time away').uncheck();
    await panel.getByLabel(/A sleep of over five minutes/).uncheck();
    const saves = await posted(page, 'saveApp');
    assert.ok(saves.length >= 1);
    assert.deepEqual(JSON.parse(lastOf(saves).json).away, { idleMinutes: 0, lock: false, sleepEndsRun: false });
    assert.equal(await panel.locator('.away-note').count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('what the desktop cannot tell is said, and its setting is off limits', async () => {
    const cases = [
      { away: { idle: false, lock: false, sleep: false }, notes: [/neither idle time, nor a locked screen, nor sleep/], idle: false, lock: false },
      { away: { idle: false, lock: true, sleep: true }, notes: [/does not tell how long you have been idle/], idle: false, lock: true },
      { away: { idle: true, lock: false, sleep: true }, notes: [/does not tell when the screen is locked/], idle: true, lock: false },
    ];
    for (const c of cases) {
      const { page, context } = await open({ host: { ...HOST, away: c.away } });
      await page.click('[data-view="settings"]');
      const panel = page.locator('section[aria-labelledby="s-away"]');
      await panel.waitFor();
      const notes = await panel.locator('.away-note').allInnerTexts();
      assert.equal(notes.length, c.notes.length);
      c.notes.forEach((re, i) => assert.match(notes[i], re));
      assert.equal(await panel.locator('select').isEnabled(), c.idle);
      assert.equal(await panel.getByLabel('A locked screen counts as time away').isEnabled(), c.lock);
      await context.close();
    }
  });
});
