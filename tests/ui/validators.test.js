// The checks of what the user types, written once in model.js and used by every form and field.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from './harness.js';

const { open } = pageSuite();

test('titles, public names, currency codes and client names are read by one rule each', async () => {
  const { page, context } = await open();
  const got = await page.evaluate(async () => {
    const m = await import('/js/model.js');
    const doc = { clients: [{ id: 'k1', name: 'Ana Torres' }, { id: 'k2', name: 'José' }, null, { id: 'k3' }] };
    return {
      title: ['  Dragon  ', 'x'.repeat(200), 'x'.repeat(201), '😀'.repeat(200)].map((x) => m.readTitle(x)),
      publicName: [' Studio ', 'é'.repeat(80), 'é'.repeat(81)].map((x) => m.readPublicName(x)),
      currency: [' eur ', 'USD', 'EU', 'EURO', 'E1R', 'ßAB', 'POR', ''].map((x) => m.readCurrency(x)),
      known: ['JPY', 'POR'].map((x) => m.readCurrency(x, { onlyKnown: true })),
      client: ['ana torres', ' ANA TORRES ', 'Ana  Torres', 'Jose', 'josé', ''].map((x) => m.clientByName(doc, x)?.id ?? null),
    };
  });
  assert.deepEqual(got.title, [{ value: 'Dragon' }, { value: 'x'.repeat(200) }, { error: 'title.tooLong', vars: { count: 201, max: 200 } }, { value: '😀'.repeat(200) }]);
  assert.deepEqual(got.publicName, [{ value: 'Studio' }, { value: 'é'.repeat(80) }, { error: 'settings.publicNameLong' }]);
  const bad = { error: 'currency.invalid' };
  // Three letters are not enough: the code must be one the engine lists as a currency.
  const unknown = { error: 'currency.unknown', vars: { code: 'POR' } };
  assert.deepEqual(got.currency, [{ value: 'EUR' }, { value: 'USD' }, bad, bad, bad, bad, unknown, bad]);
  assert.deepEqual(got.known, [{ value: 'JPY' }, unknown]);
  // One client however the name is cased; accents and inner spaces tell names apart.
  assert.deepEqual(got.client, ['k1', 'k1', null, null, 'k2', null]);
  await context.close();
});
