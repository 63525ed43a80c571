// Editing without losing one's place or one's work: the dialog keeps its scroll and puts the
// focus where an action leaves it, keyboard stage moves keep their button, every delete can be
// undone, and clumsy entries get a clear word instead of passing or failing silently.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { clearPosted, holdClock, lastOf, pageSuite, posted } from './harness.js';
import { localDate, sampleProfile } from './fixtures.js';

const { open } = pageSuite();
const lastDoc = async (page) => JSON.parse(lastOf(await posted(page, 'save')).json);
const focused = (page) => page.evaluate(() => {
  const el = document.activeElement;
  return { tag: el.tagName, row: el.dataset.row || '', index: el.dataset.index || '', name: el.name || '', action: el.dataset.action || '', label: el.getAttribute('aria-label') || '' };
});
const bodyScroll = (page) => page.locator('#detail .dialog-body').evaluate((el) => el.scrollTop);

/** The parts of a document an undo must bring back exactly (the save stamp and sync mark change). */
const content = (doc) => ({ commissions: doc.commissions, clients: doc.clients, stages: doc.stages, running: doc.running });

describe('the commission dialog keeps its place', () => {
  test('adding a payment, a refused payment and removing a revision keep the scroll; the focus goes where the action leaves it', async () => {
    const { page, context } = await open({ viewport: { width: 1280, height: 620 } });
    await page.click('[data-drag="c1"] .card-open');
    await page.locator('#d-money').scrollIntoViewIfNeeded();
    const scrolled = await bodyScroll(page);
    assert.ok(scrolled > 100, `the dialog scrolls (${scrolled})`);

    await page.fill('[data-form="payment-add"] [name="amount"]', '20');
    await page.click('[data-form="payment-add"] button[type="submit"]');
    await page.locator('tr[data-row="payment"][data-index="1"]').waitFor();
    assert.ok(Math.abs((await bodyScroll(page)) - scrolled) < 80, 'still at the payments');
    assert.deepEqual(await focused(page).then((f) => [f.row, f.index]), ['payment', '1'], 'the new payment row has the focus');

    await page.fill('[data-form="payment-add"] [name="amount"]', 'twenty');
    await page.click('[data-form="payment-add"] button[type="submit"]');
    await page.locator('#payment-error', { hasText: 'not an amount' }).waitFor();
    assert.ok(await bodyScroll(page) > 100, 'the error is in sight');
    assert.equal((await focused(page)).name, 'amount');
    // Refused with its field at the foot of the visible part: the message under it comes into sight too.
    await page.locator('#detail .dialog-body').evaluate((body) => {
      const field = body.querySelector('[data-form="payment-add"] [name="amount"]');
      body.scrollTop += field.getBoundingClientRect().bottom - body.getBoundingClientRect().bottom;
      field.value = '12,,5';
      field.form.requestSubmit();
    });
    await page.locator('#payment-error', { hasText: 'not an amount' }).waitFor();
    await page.waitForFunction(() => {
      const body = document.querySelector('#detail .dialog-body').getBoundingClientRect();
      const message = document.getElementById('payment-error').getBoundingClientRect();
      return message.top >= body.top - 1 && message.bottom <= body.bottom + 1;
    }, null, { timeout: 2000 }).catch(() => assert.fail('the refused payment\'s message is out of sight'));
    assert.equal((await focused(page)).name, 'amount');

    await page.locator('#d-rev').scrollIntoViewIfNeeded();
    const atRevisions = await bodyScroll(page);
    await page.click('[data-action="revision-remove"][data-index="0"]');
    await page.getByText('No revision rounds yet.').waitFor();
    assert.ok(Math.abs((await bodyScroll(page)) - atRevisions) < 80, 'still at the revisions');
    assert.equal((await focused(page)).tag, 'INPUT', 'the revision form takes the focus once the list is empty');
    await context.close();
  });

  test('a refused session puts the focus on the field to mend', async () => {
    const { page, context } = await open();
    await page.click('[data-drag="c3"] .card-open');
    await page.fill('[data-form="session-add"] [name="start"]', '08/03/2026 10:00');
    await page.fill('[data-form="session-add"] [name="end"]', '08/03/2026 09:00');
    await page.click('[data-form="session-add"] button[type="submit"]');
    await page.locator('#session-error', { hasText: 'after the start' }).waitFor();
    assert.equal((await focused(page)).name, 'end');
    await context.close();
  });
});

test('keyboard stage moves go one way and keep the focus on the pressed button, named after the commission', async () => {
  const { page, context } = await open();
  const next = page.getByRole('button', { name: 'Move Book cover to the next stage' });
  await next.focus();
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.__tarvelle.state.doc.commissions[2].stage === 'lineart');
  assert.equal((await focused(page)).label, 'Move Book cover to the next stage');
  assert.equal((await lastDoc(page)).commissions[2].stage, 'lineart');
  // The board redraws on the next frame: the card's back arrow is enabled once it shows the new stage.
  await page.waitForFunction(() => document.querySelector('[data-drag="c3"] [data-action="stage-step"][data-step="-1"]')?.disabled === false);
  await page.keyboard.press('Shift+Tab');
  assert.equal((await focused(page)).label, 'Move Book cover to the previous stage');
  await context.close();
});

describe('undo', () => {
  // Each way of removing something: how to do it, the bar's words, and what changed meanwhile.
  const cases = [
    { name: 'a session', words: 'Session deleted', act: async (page) => { await page.click('[data-drag="c1"] .card-open'); await page.click('[data-action="session-remove"] >> nth=0'); },
      changed: (doc) => doc.commissions[0].sessions.length === 1 },
    { name: 'a payment', words: 'Payment deleted', act: async (page) => { await page.click('[data-drag="c1"] .card-open'); await page.click('[data-action="payment-remove"]'); },
      changed: (doc) => doc.commissions[0].payments.length === 0 },
    { name: 'a revision', words: 'Revision deleted', act: async (page) => { await page.click('[data-drag="c1"] .card-open'); await page.click('[data-action="revision-remove"]'); },
      changed: (doc) => doc.commissions[0].revisions.length === 0 },
    { name: 'a commission with its running timer', words: '“Dragon portrait” deleted', running: true,
      act: async (page) => { await page.click('[data-drag="c1"] .card-open'); await page.click('#detail [data-action="delete-commission"]'); await page.click('#confirm-ok'); },
      changed: (doc) => !doc.commissions.some((c) => c.id === 'c1') && doc.running === null },
    { name: 'a delivery to the archive', words: '“Stream emotes” delivered', act: async (page) => { await page.click('[data-drag="c2"] .card-open'); await page.click('#detail [data-action="mark-done"]'); },
      changed: (doc) => doc.commissions[1].done === true },
    { name: 'a stage', words: 'Stage “Line art” removed', act: async (page) => { await page.click('[data-view="settings"]'); await page.click('[data-action="stage-remove"][data-stage="lineart"]'); },
      changed: (doc) => doc.stages.length === 5 },
    { name: 'a client', words: 'Client Cy Lindqvist deleted',
      act: async (page) => { await page.click('[data-view="clients"]'); await page.click('[data-client="k3"]'); await page.click('[data-action="client-delete"]'); await page.click('#confirm-ok'); },
      changed: (doc) => doc.clients.length === 3 && doc.commissions[2].clientId === null },
  ];
  for (const c of cases) {
    test(`removing ${c.name} shows the bar, and Undo brings back exactly what was there`, async () => {
      const data = sampleProfile();
      if (c.running) data.running = { id: 'c1', start: Date.now() - 600000 };
      const { page, context, errors } = await open({ data });
      const before = content(await page.evaluate(() => JSON.parse(JSON.stringify(window.__tarvelle.state.doc))));
      await c.act(page);
      const bar = page.locator('#undo-bar');
      await bar.getByText(c.words).waitFor();
      assert.ok(c.changed(await lastDoc(page)), 'the removal is saved at once');
      await clearPosted(page);
      await bar.getByRole('button', { name: 'Undo' }).click();
      await bar.waitFor({ state: 'hidden' });
      const saves = await posted(page, 'save');
      assert.equal(saves.length, 1, 'the undo is saved');
      assert.deepEqual(content(JSON.parse(saves[0].json)), before);
      if (c.running) assert.deepEqual(saves[0].run, { name: 'Dragon portrait — Ana Torres', start: data.running.start, base: 3.5 * 3600000 });
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('the bar goes after ten seconds; Ctrl+Z undoes while it shows and after', async () => {
    const { page, context } = await open();
    await page.clock.install();
    await page.click('[data-drag="c1"] .card-open');
    await page.click('[data-action="payment-remove"]');
    await page.locator('#undo-bar').waitFor();
    await page.keyboard.press('Escape');
    await page.locator('#detail').waitFor({ state: 'hidden' });
    await page.keyboard.press('Control+z');
    await page.locator('#undo-bar').waitFor({ state: 'hidden' });
    assert.equal((await lastDoc(page)).commissions[0].payments.length, 1, 'Ctrl+Z brought the payment back');

    await page.click('[data-drag="c1"] .card-open');
    await holdClock(page);
    await page.click('[data-action="payment-remove"]');
    await page.locator('#undo-bar').waitFor();
    await page.clock.runFor(9000);
    assert.equal(await page.locator('#undo-bar').isVisible(), true);
    await page.clock.runFor(1500);
    await page.locator('#undo-bar').waitFor({ state: 'hidden' });
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+z');
    assert.equal((await lastDoc(page)).commissions[0].payments.length, 1, 'the history outlasts the bar');
    await clearPosted(page);
    await page.keyboard.press('Control+z');
    assert.deepEqual(await posted(page, 'save'), [], 'nothing left to undo');
    await context.close();
  });
});

describe('clumsy input gets a clear word', () => {
  test('an overpayment asks first, then shows as overpaid instead of a negative balance', async () => {
    const { page, context } = await open();
    await page.click('[data-drag="c1"] .card-open');
    await page.fill('[data-form="payment-add"] [name="amount"]', '100');
    await page.click('[data-form="payment-add"] button[type="submit"]');
    await page.locator('#confirm', { hasText: '€20.00 more than the balance of €80.00' }).waitFor();
    await page.click('#confirm button[value="cancel"]');
    assert.equal((await page.evaluate(() => window.__tarvelle.state.doc.commissions[0].payments.length)), 1, 'nothing recorded');
    await page.click('[data-form="payment-add"] button[type="submit"]');
    await page.click('#confirm-ok');
    await page.locator('[data-testid="balance"]', { hasText: 'Overpaid by €20.00' }).waitFor();
    await page.locator('#detail .badge.pay.over', { hasText: 'Overpaid' }).first().waitFor();
    assert.equal(await page.locator('#detail .badge.pay.paid').count(), 0);
    assert.deepEqual((await lastDoc(page)).commissions[0].payments.map((p) => p.amount), [40, 100]);
    await context.close();
  });

  test('a title over 200 characters is refused with a counter; the old one stays', async () => {
    const { page, context } = await open();
    await page.click('[data-drag="c3"] .card-open');
    const title = page.locator('#detail [data-field="title"]');
    await title.fill('x'.repeat(150));
    await page.locator('#detail .counter', { hasText: '150/200' }).waitFor();
    await clearPosted(page);
    await title.fill('y'.repeat(300));
    await page.locator('#detail .counter.over', { hasText: '300/200' }).waitFor();
    await title.blur();
    await page.locator('#err-title', { hasText: 'up to 200 characters' }).waitFor();
    assert.deepEqual(await posted(page, 'save'), []);
    assert.equal(await page.evaluate(() => window.__tarvelle.state.doc.commissions[2].title), 'x'.repeat(150));
    await page.keyboard.press('Escape');
    await page.fill('#q-title', 'z'.repeat(201));
    await page.press('#q-title', 'Enter');
    await page.locator('#toast', { hasText: 'up to 200 characters' }).waitFor();
    assert.deepEqual(await posted(page, 'save'), []);
    await context.close();
  });

  test('a deadline in the past asks once; declining keeps the old one', async () => {
    const { page, context } = await open();
    const past = localDate(Date.now(), -3);
    const shown = past.split('-').reverse().join('/');
    await page.click('[data-drag="c3"] .card-open');
    const field = page.locator('#detail [data-field="deadline"]');
    await field.fill(shown);
    await field.blur();
    await page.locator('#confirm', { hasText: 'in the past' }).waitFor();
    await page.click('#confirm button[value="cancel"]');
    assert.equal(await page.evaluate(() => window.__tarvelle.state.doc.commissions[2].deadline), sampleProfile().commissions[2].deadline);
    // Declining puts the old date back in the box on the next redraw; typing the same text again before it would change nothing.
    await page.waitForFunction((s) => document.querySelector('#detail [data-field="deadline"]').value !== s, shown);
    await page.locator('#detail [data-field="deadline"]').fill(shown);
    await page.locator('#detail [data-field="deadline"]').blur();
    await page.click('#confirm-ok');
    await page.waitForFunction((d) => window.__tarvelle.state.doc.commissions[2].deadline === d, past);
    await page.keyboard.press('Escape');
    // Quick add asks the same question, once, before adding.
    await clearPosted(page);
    await page.fill('#q-title', 'Old job');
    await page.fill('#q-deadline', shown);
    await page.press('#q-title', 'Enter');
    await page.click('#confirm-ok');
    await page.locator('.card-title', { hasText: 'Old job' }).waitFor();
    assert.equal(lastOf((await lastDoc(page)).commissions).deadline, past);
    assert.equal((await posted(page, 'save')).length, 1);
    await context.close();
  });

  test('a manual session over ten hours asks before it is recorded', async () => {
    const { page, context } = await open();
    await page.click('[data-drag="c3"] .card-open');
    await page.fill('[data-form="session-add"] [name="start"]', '08/03/2026 08:00');
    await page.fill('[data-form="session-add"] [name="end"]', '08/03/2026 20:00');
    await clearPosted(page);
    await page.click('[data-form="session-add"] button[type="submit"]');
    await page.locator('#confirm', { hasText: 'lasts 12 h 00 min' }).waitFor();
    await page.click('#confirm button[value="cancel"]');
    assert.deepEqual(await posted(page, 'save'), []);
    await page.click('[data-form="session-add"] button[type="submit"]');
    await page.click('#confirm-ok');
    await page.waitForFunction(() => window.__tarvelle.state.doc.commissions[2].sessions.length === 1);
    assert.equal((await lastDoc(page)).commissions[2].sessions[0].end - (await lastDoc(page)).commissions[2].sessions[0].start, 12 * 3600000);
    await context.close();
  });
});
