// The board in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core against `grimbo serve --http` on 127.0.0.1. A new caller
// signs up on /play, reaches GRIMBO's main menu, moves the bar and curses a
// demo user; / then shows the curse in the three lists; closing the tab
// mid-call hangs the call up and frees its node with nothing lost.
// Screenshots go to $GRIMBO_SCREENSHOTS for people to look at.
//
//   GRIMBO_BINARY=... GRIMBO_CLIENT=web/client GRIMBO_SCREENSHOTS=dir node browser_test.js
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { waitFor, grimboCommand, waitForText, barTexts, withBoard, main, shots } =
  require('./browser_support');

const kCaller = 'Wanda Webb';
const kVictim = 'Esme Nightshade';

main(() => withBoard('web', async ({ sysdir, base, server, browser }) => {
    const page = await browser.newPage();
    await page.setViewport({ width: 1100, height: 800 });
    await page.goto(base + '/play');

    // Sign up as a new caller.
    await waitForText(page, 'Name:');
    await page.click('#terminal');
    await page.keyboard.type(kCaller);
    await page.keyboard.press('Enter');
    await waitForText(page, 'Sign up as a new user? [Y/n]');
    await page.keyboard.type('y');
    await waitForText(page, 'Password:');
    await page.keyboard.type('pins and needles');
    await page.keyboard.press('Enter');
    await waitForText(page, 'Again:');
    await page.keyboard.type('pins and needles');
    await page.keyboard.press('Enter');
    await waitForText(page, 'An alias other callers may know you by');
    await page.keyboard.press('Enter');

    // GRIMBO's main menu, the bar on its first entry; it follows the arrows.
    await waitForText(page, 'Grimbo Main Menu');
    const first = await waitFor('the bar', async () => (await barTexts(page))[0]);
    await page.keyboard.press('ArrowDown');
    const second = await waitFor('the bar to move',
                                 async () => ((await barTexts(page))[0] !== first) &&
                                             (await barTexts(page))[0]);
    assert.notEqual(second, first);
    await page.keyboard.press('ArrowUp');
    await waitFor('the bar back', async () => (await barTexts(page))[0] === first);
    await page.screenshot({ path: path.join(shots, 'play-main-menu.png') });

    // Curse a demo user in the head.
    await page.keyboard.press('Enter');
    await waitForText(page, 'Enter name or alias of the user to curse :');
    await page.keyboard.type('Nightshade');
    await page.keyboard.press('Enter');
    await waitForText(page, 'Curse this person ?');
    await page.keyboard.type('y');
    await waitForText(page, 'Where do you want the pin ?');
    await page.keyboard.press('Enter');
    await waitForText(page, 'Victim has been cursed');
    await waitForText(page, 'Hit [ENTER] to continue');
    await page.screenshot({ path: path.join(shots, 'play-cursed.png') });
    await page.keyboard.press('Enter');
    await waitFor('the bar after the curse', async () => (await barTexts(page))[0] === first);

    // The board page shows the curse in each list, and the caller on node 1.
    const board = await browser.newPage();
    await board.setViewport({ width: 1100, height: 900 });
    await board.goto(base + '/');
    const lists = await board.$$eval('section.list', (sections) => sections.map((s) => ({
      id: s.id,
      title: s.querySelector('h2').textContent,
      rows: Array.from(s.querySelectorAll('tbody tr'), (tr) => Array.from(tr.cells, (c) => c.textContent)),
    })));
    const bar = '\u25a0'.repeat(30);
    assert.deepEqual(lists, [
      { id: 'victims', title: 'Most hated people', rows: [[kVictim, '1', '100%', bar]] },
      { id: 'cursers', title: 'Most active cursers', rows: [[kCaller, '1', '100%', bar]] },
      { id: 'curses', title: 'Most used curses', rows: [['Head', '1', '100%', bar]] },
    ]);
    const who = await board.$$eval('#who tbody tr',
                                   (trs) => trs.map((tr) => [tr.cells[1].textContent, tr.cells[2].textContent]));
    assert.deepEqual(who[0], [kCaller, 'Grimbo : Main menu']);
    await board.screenshot({ path: path.join(shots, 'board-lists.png'), fullPage: true });

    // iCE colours are the page's setting: the call's process starts with them.
    const ice = await browser.newPage();
    await ice.goto(base + '/play?ice=1');
    await waitForText(ice, 'Name:');
    assert.equal(await ice.$eval('body', (b) => b.className), 'play ice');
    const calls = () => fs.readFileSync(`/proc/${server.pid}/task/${server.pid}/children`, 'utf8')
      .split(' ').filter((p) => p).map((p) => {
        try { return fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').split('\0'); } catch { return []; }
      });
    assert.ok(calls().some((argv) => argv.includes('serve-call') && argv.includes('--ice')),
              JSON.stringify(calls()));
    // A caller who gives up at the logon: the board's close frame says why,
    // and the page shows it.
    await ice.click('#terminal');
    for (let i = 0; i < 5; i++) {
      await ice.keyboard.type('Nobody Known');
      await ice.keyboard.press('Enter');
      await ice.keyboard.type('n');
    }
    const ended = 'The call has ended (goodbye).';
    await waitFor('the page to show why the call ended',
                  async () => (await ice.$eval('#status', (e) => e.textContent)) === ended);
    assert.equal(await ice.$eval('#again-line', (p) => p.hidden), false);
    await ice.close();
    await waitFor('the iCE call to end',
                  () => !calls().some((argv) => argv.includes('--ice')));

    // The sysop's say and kick reach a browser's call as any other: a second
    // call of the same caller, on node 2.
    const told = await browser.newPage();
    await told.goto(base + '/play');
    await waitForText(told, 'Name:');
    await told.click('#terminal');
    await told.keyboard.type(kCaller);
    await told.keyboard.press('Enter');
    await waitForText(told, 'Password:');
    await told.keyboard.type('pins and needles');
    await told.keyboard.press('Enter');
    await waitForText(told, 'Grimbo is in use on another node');
    grimboCommand(sysdir, 'say', '2', 'Supper is ready');
    await waitForText(told, 'Supper is ready');
    grimboCommand(sysdir, 'kick', '2', '--reason', 'One call at a time, please.');
    await waitForText(told, 'One call at a time, please.');
    await told.close();

    // The tab closes mid-call: a hang-up; the node comes free and the curse
    // and its price stay.
    await page.close();
    await waitFor('node 1 to come free', async () => {
      const nodes = (await (await fetch(base + '/api/who')).json()).nodes;
      return nodes.every((n) => n.free);
    });
    const victims = await (await fetch(base + '/api/stats/victims')).json();
    assert.deepEqual(victims.rows.map((r) => [r.name, r.count]), [[kVictim, 1]]);
    const shown = grimboCommand(sysdir, 'user', 'show', kCaller);
    assert.match(shown, /kb_today: [1-9]/, shown);
    await waitFor('the call to be logged off', async () => /Wanda Webb logged off/.test(
      fs.readFileSync(path.join(sysdir, 'SYSTEM.LOG'), 'utf8')));
}));
