// The rules the page shares with the program, checked against the one table of cases that the
// program's unit tests read too (tests/shared/rules.json), so that neither side drifts unseen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { UI_DIR, pageSuite } from './harness.js';
import { sampleProfile } from './fixtures.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const rules = JSON.parse(await fs.readFile(path.join(here, '../shared/rules.json'), 'utf8'));
const { open } = pageSuite();

test('the page\'s deadline states, duration texts and id rule follow the shared table', async () => {
  const { page, context, errors } = await open();
  const got = await page.evaluate(async (table) => {
    const { deadlineState, isValidId } = await import('/js/model.js');
    const { duration } = await import('/js/util.js');
    return {
      deadlineState: table.deadlineState.cases.map((c) => deadlineState({ ...('deadline' in c ? { deadline: c.deadline } : {}), ...('done' in c ? { done: c.done } : {}) }, c.today) || 'none'),
      duration: table.duration.cases.map((c) => duration(c.ms)),
      id: table.id.cases.map((c) => isValidId(c.id)),
    };
  }, rules);
  for (const [name, key] of [['deadlineState', 'state'], ['duration', 'text'], ['id', 'valid']]) {
    rules[name].cases.forEach((c, i) => assert.equal(got[name][i], c[key], `${name} ${JSON.stringify(c)}`));
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('the page starts from the shared default colours, in its script and in its style sheet', async () => {
  const expected = rules.defaultTheme;
  const { page, context } = await open();
  const theme = await page.evaluate(async () => {
    const { currentTheme } = await import('/js/theme.js');
    return currentTheme({});
  });
  assert.deepEqual({ background: theme.color, accent: theme.accent, accent2: theme.accent2, on: theme.on, dark: theme.dark },
    { background: expected.background, accent: expected.accent, accent2: expected.accent2, on: expected.on, dark: expected.dark });
  await context.close();
  // What shows before the script has set any colour.
  const css = await fs.readFile(path.join(UI_DIR, 'css/app.css'), 'utf8');
  const root = css.match(/:root\s*\{([^}]*)\}/)[1];
  const variable = (name) => root.match(new RegExp(`--${name}:\\s*(#[0-9a-fA-F]+)`))[1].toLowerCase();
  assert.deepEqual({ background: variable('bg'), accent: variable('accent'), accent2: variable('accent2'), on: variable('on') },
    { background: expected.background, accent: expected.accent, accent2: expected.accent2, on: expected.on });
  assert.match(root, /color-scheme:\s*dark/);
});

test('a stored deadline that is no real date but already past shows late, as the reminder says', async () => {
  const doc = sampleProfile();
  doc.commissions[0].deadline = '2025-02-30';
  const { page, context } = await open({ data: doc });
  const badge = page.locator(`[data-drag="${doc.commissions[0].id}"] .badge.deadline.late`);
  await badge.getByText('Late').waitFor();
  assert.equal(await badge.getAttribute('title'), '2025-02-30');
  await context.close();
});
