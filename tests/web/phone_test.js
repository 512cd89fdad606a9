// /play on a phone, and / kept up to date without a reload: Chromium with a
// phone's screen (390x844, touch). The page has a viewport tag, the 80
// columns fill the width with nothing to scroll sideways, a tap on the
// terminal takes the keyboard, and the key bar alone moves the menu bar and
// plays a whole curse. Exit ends the call: the page says why and "Connect
// again" brings back the Name prompt. Meanwhile / shows the new caller and
// the curse by itself.
//
//   GRIMBO_BINARY=... GRIMBO_CLIENT=web/client GRIMBO_SCREENSHOTS=dir node phone_test.js
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const { waitFor, waitForText, barTexts, withBoard, main, shots } = require('./browser_support');

const kCaller = 'Pip Thumbs';
const kVictim = 'Esme Nightshade';
const kPhone = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

function key(page, label) { return page.tap(`#keys button[aria-label="${label}"]`); }

async function bar(page) { return (await barTexts(page))[0]; }

/// Taps the key bar's Down until the menu bar stands on label.
async function barTo(page, label) {
  for (let i = 0; i < 6 && (await bar(page)) !== label; ++i) {
    const was = await bar(page);
    await key(page, 'Down arrow');
    await waitFor('the bar to leave ' + was, async () => (await bar(page)) !== was);
  }
  assert.equal(await bar(page), label);
}

/// The page's layout on the phone: the terminal's share of the width, and
/// whether anything is wider than the screen.
function layout(page) {
  return page.evaluate(() => ({
    viewport: document.querySelector('meta[name="viewport"]')?.content,
    terminal: document.querySelector('#terminal .xterm-screen').getBoundingClientRect().width,
    width: window.innerWidth,
    scroll: document.documentElement.scrollWidth,
  }));
}

async function checkFits(page, what) {
  const l = await layout(page);
  assert.match(l.viewport || '', /width=device-width/);
  assert.ok(l.terminal >= 0.9 * l.width && l.terminal <= l.width, what + ': ' + JSON.stringify(l));
  assert.ok(l.scroll <= l.width, what + ': scrolls sideways: ' + JSON.stringify(l));
}

main(() => withBoard('phone', async ({ base, browser }) => {
  // The board page, open before the call: it must follow by itself.
  const board = await browser.newPage();
  await board.setViewport({ width: 1100, height: 900 });
  await board.goto(base + '/');
  await board.evaluate(() => { window.stillTheSamePage = true; });
  assert.equal(await board.$eval('link[rel="icon"]', (l) => l.href), base + '/assets/favicon.svg');
  assert.equal((await fetch(base + '/assets/favicon.svg')).status, 200);
  const whoOf = () => board.$$eval('#who tbody tr', (trs) => trs.map((tr) => tr.cells[1].textContent));

  const page = await browser.newPage();
  await page.setViewport(kPhone);
  await page.goto(base + '/play');
  await waitForText(page, 'Name:');
  await checkFits(page, 'portrait');
  assert.equal(await page.$eval('#keys', (k) => k.hidden), false);
  const labels = await page.$$eval('#keys button', (bs) => bs.map((b) => b.getAttribute('aria-label')));
  assert.deepEqual(labels, ['Escape', 'Up arrow', 'Down arrow', 'Enter', 'Yes, Y', 'No, N']);

  // Turned on its side, and back: fitted again each time.
  await page.setViewport({ ...kPhone, width: 844, height: 390, isLandscape: true });
  await waitFor('the landscape fit', async () => (await layout(page)).terminal >= 0.9 * 844);
  await checkFits(page, 'landscape');
  await page.setViewport(kPhone);
  await waitFor('the portrait fit', async () => (await layout(page)).terminal <= 390);
  await checkFits(page, 'portrait again');

  // Sign up: a tap gives the terminal the keyboard; Enter and Y from the bar.
  await page.tap('#terminal');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
  await page.keyboard.type(kCaller);
  await key(page, 'Enter');
  await waitForText(page, 'Sign up as a new user? [Y/n]');
  await key(page, 'Yes, Y');
  await waitForText(page, 'Password:');
  await page.keyboard.type('thumbs up');
  await key(page, 'Enter');
  await waitForText(page, 'Again:');
  await page.keyboard.type('thumbs up');
  await key(page, 'Enter');
  await waitForText(page, 'An alias other callers may know you by');
  await key(page, 'Enter');

  // The menu bar follows the key bar's arrows.
  await waitForText(page, 'Grimbo Main Menu');
  const first = await waitFor('the bar', () => bar(page));
  await barTo(page, 'Victim Stats');
  await key(page, 'Up arrow');
  await waitFor('the bar back', async () => (await bar(page)) === first);
  await page.screenshot({ path: path.join(shots, 'phone-main-menu.png') });

  // The board page, in view again, shows the new caller, with no reload.
  await board.bringToFront();
  await waitFor('the caller on /', async () => (await whoOf())[0] === kCaller, 15000);
  await page.bringToFront();

  // A whole curse with the key bar.
  await key(page, 'Enter');
  await waitForText(page, 'Enter name or alias of the user to curse :');
  await page.keyboard.type('Nightshade');
  await key(page, 'Enter');
  await waitForText(page, 'Curse this person ?');
  await key(page, 'Yes, Y');
  await waitForText(page, 'Where do you want the pin ?');
  await key(page, 'Enter');
  await waitForText(page, 'Hit [ENTER] to continue');
  await key(page, 'Enter');
  await waitFor('the bar after the curse', async () => (await bar(page)) === first);
  await board.bringToFront();
  await waitFor('the curse on /', async () => JSON.stringify(await board.$$eval(
    '#victims tbody tr', (trs) => trs.map((tr) => [tr.cells[0].textContent, tr.cells[1].textContent])))
    === JSON.stringify([[kVictim, '1']]), 15000);
  assert.equal(await board.evaluate(() => window.stillTheSamePage), true);
  await board.screenshot({ path: path.join(shots, 'board-live.png'), fullPage: true });

  await page.bringToFront();

  // Exit: the page says the call ended and offers to call again.
  await barTo(page, 'Exit');
  await key(page, 'Enter');
  await waitFor('the again button', () => page.$eval('#again-line', (p) => !p.hidden));
  assert.equal(await page.$eval('#status', (s) => s.textContent), 'The call has ended (goodbye).');
  await page.screenshot({ path: path.join(shots, 'phone-call-ended.png') });
  await board.bringToFront();
  await waitFor('node 1 free on /', async () => (await whoOf())[0] === 'free', 15000);
  await page.bringToFront();

  await page.tap('#again');
  await waitForText(page, 'Name:');
  assert.equal(await page.$eval('#again-line', (p) => p.hidden), true);
  assert.ok((await waitForText(page, 'Name:')).every((row) => !row.includes('Goodbye')));
}));
