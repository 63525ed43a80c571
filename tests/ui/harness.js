// Test harness: serves ui/ on 127.0.0.1, starts Debian's chromium through playwright-core and
// opens the page with the host's globals and a recording stand-in for window.chrome.webview.
import http from 'node:http';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';
import { appDoc, sampleProfile } from './fixtures.js';

const here = path.dirname(fileURLToPath(import.meta.url));
export const UI_DIR = process.env.TARVELLE_UI_DIR || path.resolve(here, '../../ui');

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8', '.svg': 'image/svg+xml', '.json': 'application/json', '.png': 'image/png' };

/** A static file server for a folder, on a free port of 127.0.0.1. */
export async function serve(root = UI_DIR, extra = {}) {
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const name = decodeURIComponent(url.pathname);
    if (extra[name] !== undefined) {
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream' });
      res.end(extra[name]);
      return;
    }
    const file = path.resolve(root, `.${name}`);
    if (!file.startsWith(path.resolve(root) + path.sep)) { res.writeHead(403); res.end(); return; }
    try {
      const body = await fsp.readFile(file);
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const file = path.join(dir, 'chromium');
    if (fs.existsSync(file)) return file;
  }
  return '/usr/bin/chromium';
}

export async function launch({ scrollbars = false } = {}) {
  // Playwright gives every launch a new empty --user-data-dir of its own and removes it after.
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    // Headless hides scroll bars unless told otherwise; screenshots for looking show them.
    ignoreDefaultArgs: scrollbars ? ['--hide-scrollbars'] : [],
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  return {
    browser,
    async close() {
      await browser.close();
    },
  };
}

export const HOST = { autostart: false, api: 'https://api.tarvelle.invalid/api/tl', discordId: '000000000000000000', version: '1.0.5', update: null };

/**
 * Opens the page as the host would: the globals are assigned before the page's scripts, and
 * every postMessage is recorded in window.__posted (also kept across reloads in sessionStorage).
 * `withHost: false` opens it as a plain browser would. The page runs in this process's time
 * zone unless told otherwise, so that fixture dates made here are the page's dates too.
 * `clock` fixes the page's present moment.
 */
export async function openPage(browser, baseUrl, { app = null, data = null, host = HOST, withHost = true, copyMessages = true, viewport = { width: 1280, height: 800 }, locale = 'es-ES', timezone = Intl.DateTimeFormat().resolvedOptions().timeZone, clock, beforeLoad = null } = {}) {
  const context = await browser.newContext({ viewport, locale, timezoneId: timezone, acceptDownloads: true });
  // A fixed "now" (ms) for tests of calendar periods; timers keep running.
  if (clock !== undefined) await context.clock.setFixedTime(clock);
  const page = await context.newPage();
  // A test's own set-up of the page (a fake clock, instruments) before any of its scripts.
  if (beforeLoad) await beforeLoad(page);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  if (withHost) {
    await page.addInitScript(({ app, data, host, copyMessages }) => {
      const globals = JSON.parse(sessionStorage.getItem('test.globals') || 'null') || { app, data, host };
      window.__APP__ = globals.app;
      window.__DATA__ = globals.data;
      window.__HOST__ = globals.host;
      // When the globals are in place: what a page's start costs beyond taking them in.
      window.__globalsAt = performance.now();
      // What the host received. Reading window.__posted first asks the page for the saves it
      // holds back ({"type":"flush"}), as the host does before it hides or quits, so a test sees
      // every change it made; window.__postedRaw shows the posts as they were made.
      const posts = [];
      window.__postedRaw = posts;
      Object.defineProperty(window, '__posted', {
        get() {
          for (const fn of listeners) fn({ data: { type: 'flush' } });
          return posts;
        },
      });
      window.__saveMismatch = [];
      const listeners = [];
      window.chrome = window.chrome || {};
      window.chrome.webview = {
        postMessage(message) {
          // What a host receives: the message as JSON, taken at the moment it is posted.
          const at = performance.now();
          // Every save of the active profile must carry exactly the page's document.
          const own = window.__tarvelle && window.__tarvelle.state;
          if (copyMessages && message && message.type === 'save' && own && message.id === own.profileId && message.json !== JSON.stringify(own.doc)) {
            window.__saveMismatch.push(message.json.length);
          }
          // A copy taken as the host would read it (benchmarks skip the copy's own cost).
          posts.push(copyMessages ? JSON.parse(JSON.stringify(message)) : message);
          window.__lastPostAt = at;
          if (message && message.type === 'save') window.__lastSaveAt = at;
          // The host answers every save; a test may make it fail ({ type: 'saveFailed', ... })
          // or keep silent (null) through window.__saveAnswer.
          if (message && (message.type === 'save' || message.type === 'saveApp') && window.__saveAnswer !== null) {
            const answer = { type: 'saved', ...(window.__saveAnswer || {}), doc: message.type === 'save' ? 'profile' : 'app', id: message.id || '' };
            setTimeout(() => { for (const fn of listeners) fn({ data: answer }); }, 0);
          }
        },
        addEventListener(type, fn) { if (type === 'message') listeners.push(fn); },
        removeEventListener() {},
      };
      window.__hostSend = (data) => { for (const fn of listeners) fn({ data }); };
    }, { app, data, host, copyMessages });
  }
  await page.goto(`${baseUrl}/index.html`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  return { page, context, errors };
}

/**
 * One static server and one browser for a test file, started before its first test and closed
 * after its last; `open` opens the page with the sample app.json and profile unless told otherwise.
 */
export function pageSuite() {
  const suite = {
    server: null,
    browser: null,
    open: (options = {}) => openPage(suite.browser, suite.server.url, { app: appDoc(), data: sampleProfile(), ...options }),
  };
  let closeBrowser = null;
  before(async () => {
    suite.server = await serve();
    ({ browser: suite.browser, close: closeBrowser } = await launch());
  });
  after(async () => {
    if (closeBrowser) await closeBrowser();
    if (suite.server) await suite.server.close();
  });
  return suite;
}

/** Messages posted so far (saves held back included), optionally of one type. */
export async function posted(page, type) {
  const [all, mismatch] = await page.evaluate(() => [window.__posted, window.__saveMismatch]);
  if (mismatch && mismatch.length) throw new Error(`a save did not carry the page's document (${mismatch.length} times)`);
  return type ? all.filter((m) => m.type === type) : all;
}

/** Waits until a message of the type has been posted (after a confirmation, which closes asynchronously). */
export async function waitPosted(page, type) {
  await page.waitForFunction((t) => window.__posted.some((m) => m.type === t), type);
}

/**
 * Stops the page's fake clock (page.clock.install) a minute ahead of its present: from then on
 * its time moves only when the test moves it (page.clock.runFor), never with the time the test
 * itself takes on a busy machine.
 */
export async function holdClock(page) {
  await page.clock.pauseAt(await page.evaluate(() => Date.now()) + 60000);
}

export async function clearPosted(page) {
  await page.evaluate(() => { window.__posted.length = 0; });
}

export function lastOf(list) {
  return list[list.length - 1];
}
