// What the host tells the page about the program: the autostart entry actually in force, a
// profile's files it could not delete, how the update checks went, the notices no notification
// server could show, and whether a notification area shows the icon (else the page offers Quit).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { HOST, pageSuite, posted, waitPosted } from './harness.js';
import { appDoc } from './fixtures.js';

const { open } = pageSuite();
const send = (page, message) => page.evaluate((m) => window.__hostSend(m), message);
// A moment as the page writes it, by the page's own formatting in its language.
const shown = (page, ms) => page.evaluate(async (at) => (await import('/js/i18n.js')).dateTime(at), ms);

describe('autostart', () => {
  // What the host answers after the box is ticked, and what the box and the page then show.
  const cases = [
    { name: 'the change worked', answer: { on: true }, checked: true, error: null },
    { name: 'the change failed', answer: { on: false, error: 'Permission denied' }, checked: false, error: 'Starting Tarvelle at log-in could not be changed: Permission denied' },
    { name: 'failed in Spanish', lang: 'es', answer: { on: false, error: 'Permiso denegado' }, checked: false, error: 'No se pudo cambiar el inicio de Tarvelle al iniciar sesión: Permiso denegado' },
  ];
  for (const c of cases) {
    test(`the checkbox follows the host's answer: ${c.name}`, async () => {
      const { page, context, errors } = await open({ app: appDoc({ lang: c.lang || 'en' }) });
      await page.click('[data-view="settings"]');
      const box = page.locator('input[data-setting="autostart"]');
      await box.check();
      assert.deepEqual(await posted(page, 'autostart'), [{ type: 'autostart', on: true }]);
      // Until the host answers, the box shows what was asked for.
      await page.waitForTimeout(50);
      assert.equal(await box.isChecked(), true);
      await send(page, { type: 'autostart', ...c.answer });
      await page.waitForFunction((on) => document.querySelector('input[data-setting="autostart"]').checked === on, c.checked);
      const alert = page.locator('#autostart-error');
      if (c.error) assert.equal((await alert.innerText()).trim(), c.error);
      else assert.equal(await alert.count(), 0);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('a failure is cleared by the next change that works', async () => {
    const { page, context } = await open();
    await page.click('[data-view="settings"]');
    const box = page.locator('input[data-setting="autostart"]');
    await box.check();
    await send(page, { type: 'autostart', on: false, error: 'Read-only file system' });
    await page.locator('#autostart-error').waitFor();
    assert.equal(await box.isChecked(), false);
    await box.check();
    await send(page, { type: 'autostart', on: true });
    await page.locator('#autostart-error').waitFor({ state: 'detached' });
    assert.equal(await box.isChecked(), true);
    await context.close();
  });
});

test('a profile whose files could not be deleted is said so, with where they are, until dismissed', async () => {
  const { page, context, errors } = await open();
  await page.click('[data-view="settings"]');
  await page.click('[data-action="profile-delete"][data-profile="studio"]');
  await page.click('#confirm-ok');
  await waitPosted(page, 'deleteProfile');
  await send(page, { type: 'deleteFailed', id: 'studio', error: 'Permission denied', path: '/home/ana/.local/share/tarvelle/profiles/studio.json' });
  const banner = page.locator('#banners [role="alert"][data-problem]');
  await banner.waitFor();
  assert.equal((await banner.innerText()).replace(/\s*Dismiss$/, '').trim(),
    'The profile “Studio” is gone from the list, but its data could not be deleted (Permission denied): it is still in /home/ana/.local/share/tarvelle/profiles/studio.json.');
  await banner.getByRole('button', { name: 'Dismiss' }).click();
  await banner.waitFor({ state: 'detached' });
  assert.deepEqual(errors, []);
  await context.close();
});

describe('About and the update checks', () => {
  const OK = Date.UTC(2027, 0, 2, 9, 30);
  const FAILED = Date.UTC(2027, 0, 3, 8, 15);
  // The host's globals, and what About says then (`when` fills in the moments as the page writes them).
  const cases = [
    { name: 'a build without an update address', host: { updatesSetUp: false, updateCheck: { lastOk: OK, lastFailed: null } }, text: () => 'Updates are not set up in this build.' },
    { name: 'the same in Spanish', lang: 'es', host: { updatesSetUp: false }, text: () => 'Las actualizaciones no están configuradas en esta compilación.' },
    { name: 'the last check worked', host: { updateCheck: { lastOk: OK, lastFailed: null } }, text: (w) => `You have the latest version known: the last check was on ${w.ok}.` },
    { name: 'the last check failed after one that worked', host: { updateCheck: { lastOk: OK, lastFailed: FAILED, error: 'Could not resolve host' } },
      text: (w) => `The last check for updates failed at ${w.failed}: Could not resolve host. The last check that worked was on ${w.ok}.` },
    { name: 'failed in Spanish, none ever worked', lang: 'es', host: { updateCheck: { lastOk: null, lastFailed: FAILED, error: 'Tiempo agotado' } },
      text: (w) => `La última comprobación de actualizaciones falló el ${w.failed}: Tiempo agotado.` },
    { name: 'a failure older than the last success is past', host: { updateCheck: { lastOk: FAILED, lastFailed: OK, error: 'old' } }, text: (w) => `You have the latest version known: the last check was on ${w.failed}.` },
    { name: 'no check has ended yet', host: { updateCheck: { lastOk: null, lastFailed: null } }, text: () => 'No check for updates has finished yet.' },
    { name: 'a host that tells nothing of its checks', host: {}, text: () => 'You have the latest version known.' },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const { page, context, errors } = await open({ app: appDoc({ lang: c.lang || 'en' }), host: { ...HOST, ...c.host } });
      await page.click('[data-view="settings"]');
      const when = { ok: await shown(page, OK), failed: await shown(page, FAILED) };
      assert.equal((await page.locator('#update-box').innerText()).trim(), c.text(when));
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('a check that ends while the page is open is told at once', async () => {
    const { page, context } = await open({ host: { ...HOST, updateCheck: { lastOk: OK, lastFailed: null } } });
    await page.click('[data-view="settings"]');
    await send(page, { type: 'updateCheck', lastOk: OK, lastFailed: FAILED, error: 'Connection refused' });
    await page.locator('#update-box').getByText(`The last check for updates failed at ${await shown(page, FAILED)}: Connection refused.`).waitFor();
    assert.equal(await page.locator('#update-box').getByText('latest version known').count(), 0);
    await context.close();
  });
});

describe('notices that could not be shown', () => {
  const AT = Date.UTC(2027, 0, 3, 7, 0);
  const missed = [{ title: 'Deliveries coming up', text: 'Ana: late', at: AT }, { title: 'Update not installed', text: 'The download failed.', at: AT + 60000 }];

  test('are listed in one area that a click dismisses, and a reload keeps them until then', async () => {
    const { page, context, errors } = await open({ host: { ...HOST, missedNotices: missed } });
    const area = page.locator('#missed-notices');
    await area.waitFor();
    const items = await area.locator('li').allInnerTexts();
    assert.deepEqual(items, [`${await shown(page, AT)} · Deliveries coming up: Ana: late`, `${await shown(page, AT + 60000)} · Update not installed: The download failed.`]);
    // The host hands its list over once: after a reload (a profile switch) it has none left.
    const reload = async () => {
      await page.evaluate(() => sessionStorage.setItem('test.globals', JSON.stringify({ app: window.__APP__, data: window.__DATA__, host: { ...window.__HOST__, missedNotices: [] } })));
      await page.reload();
      await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    };
    await reload();
    assert.equal(await area.locator('li').count(), 2);
    await area.getByRole('button', { name: 'Dismiss' }).click();
    await area.waitFor({ state: 'detached' });
    await reload();
    assert.equal(await area.count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('in Spanish, with nothing handed over, there is no area', async () => {
    const first = await open({ app: appDoc({ lang: 'es' }), host: { ...HOST, missedNotices: missed.slice(0, 1) } });
    await first.page.locator('#missed-notices').getByText('Avisos que no se pudieron mostrar mientras la ventana estaba cerrada').waitFor();
    await first.page.locator('#missed-notices').getByRole('button', { name: 'Cerrar' }).waitFor();
    await first.context.close();
    const none = await open({ host: { ...HOST, missedNotices: [] } });
    assert.equal(await none.page.locator('#missed-notices').count(), 0);
    await none.context.close();
  });
});

describe('quitting without a notification area', () => {
  const navQuit = (page) => page.locator('#nav [data-action="quit"]');

  test('the menu offers Quit while no tray shows the icon, and it asks the host to quit', async () => {
    const { page, context, errors } = await open({ host: { ...HOST, tray: false } });
    await navQuit(page).click();
    assert.deepEqual(await posted(page, 'quit'), [{ type: 'quit' }]);
    // A tray host coming up takes the offer back; one going away brings it again.
    await send(page, { type: 'tray', available: true });
    await navQuit(page).waitFor({ state: 'detached' });
    await send(page, { type: 'tray', available: false });
    await navQuit(page).waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('with a tray the menu has no Quit; the settings always have it, named in both languages', async () => {
    for (const [lang, label] of [['en', 'Quit Tarvelle'], ['es', 'Salir de Tarvelle']]) {
      const { page, context } = await open({ app: appDoc({ lang }), host: { ...HOST, tray: true } });
      assert.equal(await navQuit(page).count(), 0);
      await page.click('[data-view="settings"]');
      assert.equal(await page.locator('#quit-hint').count(), 0);
      await page.getByRole('button', { name: label }).click();
      assert.deepEqual(await posted(page, 'quit'), [{ type: 'quit' }]);
      await context.close();
    }
    const trayless = await open({ host: { ...HOST, tray: false } });
    await trayless.page.click('[data-view="settings"]');
    await trayless.page.locator('#quit-hint').waitFor();
    await trayless.context.close();
  });
});
