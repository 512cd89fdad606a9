// What the browser tests share: grimbo serve on a fresh board on 127.0.0.1
// with its web port only, Debian's headless Chromium through puppeteer-core,
// and reading the terminal of /play from xterm.js's DOM renderer.
'use strict';

const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const grimbo = process.env.GRIMBO_BINARY;
const client = process.env.GRIMBO_CLIENT;
const shots = process.env.GRIMBO_SCREENSHOTS;
const puppeteer = require(path.join(client, 'node_modules', 'puppeteer-core'));

function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

/// Polls check every 100 ms until it gives a true value, for at most ms.
async function waitFor(what, check, ms = 20000) {
  const until = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error('timed out waiting for ' + what);
    await sleep(100);
  }
}

function grimboCommand(sysdir, ...args) {
  return execFileSync(grimbo, ['--sysdir', sysdir, ...args], { encoding: 'utf8' });
}

/// The terminal's 25 rows as text, from xterm.js's DOM renderer.
function rows(page) {
  return page.$$eval('#terminal .xterm-rows > div',
                     (divs) => divs.map((d) => d.textContent.replace(/\u00a0/g, ' ')));
}

async function waitForText(page, text) {
  let screen = [];
  try {
    return await waitFor(JSON.stringify(text) + ' on the terminal', async () => {
      screen = await rows(page);
      return screen.some((row) => row.includes(text)) ? screen : null;
    });
  } catch (e) {
    e.message += '; the terminal shows:\n' + screen.join('\n');
    throw e;
  }
}

/// The texts drawn in the menu bar's colours (0x5E: bright yellow on magenta).
function barTexts(page) {
  return page.$$eval('#terminal .xterm-rows span.xterm-bg-5.xterm-fg-11',
                     (spans) => spans.map((s) => s.textContent.replace(/\u00a0/g, ' ').trim())
                                     .filter((t) => t));
}

/// A fresh board served on an ephemeral port, and Chromium. run(board) gets
/// { sysdir, base, server, browser, log() }; everything is stopped and
/// removed after it, whatever it did.
async function withBoard(name, run) {
  const sysdir = fs.mkdtempSync(path.join(os.tmpdir(), 'grimbo-' + name + '-'));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'grimbo-chromium-'));
  fs.mkdirSync(shots, { recursive: true });
  grimboCommand(sysdir, 'init', '--demo');

  const server = spawn(grimbo, ['--sysdir', sysdir, 'serve', '--no-telnet', '--no-ssh',
                                '--no-rlogin', '--http', '127.0.0.1:0'],
                       { stdio: ['ignore', 'ignore', 'pipe'] });
  let serverLog = '';
  server.stderr.on('data', (d) => { serverLog += d; });
  const exited = new Promise((resolve) => server.on('exit', resolve));

  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
                '--window-size=1100,800'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  let browser;
  try {
    const port = await waitFor('the server', () => {
      const m = /listening for http on [0-9.]+:([0-9]+)/.exec(serverLog);
      return m && m[1];
    }, 10000);
    browser = await puppeteer.launch({ executablePath: chromium(), headless: true,
                                       args, userDataDir: profile, timeout: 30000 });
    await run({ sysdir, base: `http://127.0.0.1:${port}`, server, browser, log: () => serverLog });
  } catch (e) {
    console.error('server log:\n' + serverLog);
    throw e;
  } finally {
    if (browser) await browser.close().catch(() => {});
    server.kill('SIGTERM');
    await Promise.race([exited, sleep(15000)]);
    if (server.exitCode === null) server.kill('SIGKILL');
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(sysdir, { recursive: true, force: true });
  }
}

/// Chromium from PATH, else where Debian puts it.
function chromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    const file = path.join(dir, 'chromium');
    if (dir && fs.existsSync(file)) return file;
  }
  return '/usr/bin/chromium';
}

function main(run) {
  run().then(() => console.log('browser test passed; screenshots in ' + shots), (e) => {
    console.error(e);
    process.exit(1);
  });
}

module.exports = { sleep, waitFor, grimboCommand, rows, waitForText, barTexts, withBoard, main,
                   shots };
