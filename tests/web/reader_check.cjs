// The browser half of the screen-reader test of qx-web: headless Chromium
// loads the page, turns the "Screen reader" switch on with the keyboard,
// loads the page again (the switch is remembered), moves the main menu's
// highlight and goes to a plot, and reads the page's accessibility tree
// (the DevTools protocol's Accessibility.getFullAXTree) at each point. It
// prints what it found, one fact a line, for the test to judge; it fails
// by itself only when a step cannot be done.
//
//   node reader_check.cjs '{"url":..., "nodeModules":..., "steps":[{"waitFor":..., "keys":...}]}'
'use strict';
const path = require('node:path');
const { createRequire } = require('node:module');

const given = JSON.parse(process.argv[2]);
const puppeteer = createRequire(path.join(given.nodeModules, 'index.js'))('puppeteer-core');
const { sleep, say, WaitForText, Play } = require(path.join(__dirname, 'page_steps.cjs'));

// Every name and value in the accessibility tree, one a line.
async function TreeText(cdp) {
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const texts = [];
  for (const node of nodes) {
    if (node.ignored) continue;
    for (const part of [node.name, node.value]) {
      if (part && typeof part.value === 'string' && part.value.trim()) texts.push(part.value);
    }
  }
  return texts.join('\n');
}

// Waits until the tree holds TEXT; whether it came.
async function TreeHolds(cdp, text, timeout = 10000) {
  for (const end = Date.now() + timeout; Date.now() < end; await sleep(200)) {
    if ((await TreeText(cdp)).includes(text)) return true;
  }
  return false;
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--force-device-scale-factor=1', '--force-renderer-accessibility'],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 700 });
    await page.goto(given.url);
    await WaitForText(page, 'MAIN MENU');
    say('lang', await page.evaluate(() => document.documentElement.lang));
    say('title', await page.title());
    const cdp = await page.createCDPSession();
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    const control = nodes.find((node) => node.name?.value === 'Screen reader');
    say('switch', control?.role?.value ?? 'none', control?.properties?.find((p) => p.name === 'checked')?.value?.value);

    // The switch by the keyboard alone: Tab from the top of the page
    // (a click into its margin moves there) reaches it first, Space turns
    // it on.
    await page.mouse.click(4, 4);
    await page.keyboard.press('Tab');
    say('tab-reaches', await page.evaluate(() => document.activeElement?.id ?? ''));
    await page.keyboard.press('Space');
    say('remembered', await page.evaluate(() => localStorage.getItem('qx-screen-reader')));

    await page.reload();
    await WaitForText(page, 'MAIN MENU');
    const reader = await page.createCDPSession();
    say('switch-after-reload', await page.$eval('#screen-reader', (box) => box.checked));
    say('terminal-reader-mode', await page.evaluate(() => window.term.options.screenReaderMode));
    say('rows-in-tree', (await TreeHolds(reader, 'Circuit Design Utilities')) ? 'yes' : 'no');

    await page.click('.xterm-screen');
    await page.keyboard.press('ArrowDown');
    const selected = (await TreeHolds(reader, '2)  Systems, Poles & Zeros')) &&
      (await page.$eval('#announce', (region) => region.textContent)) === '2)  Systems, Poles & Zeros';
    say('selected-announced', selected ? 'yes' : (await page.$eval('#announce', (region) => region.textContent)));
    await page.keyboard.press('ArrowUp');

    await Play(page, given.steps);
    await WaitForText(page, 'Hit <RETURN> to continue.');
    const described = await TreeHolds(reader, 'Fmax= +1.30 at 29 degrees, Fmin= -1.30 at 149 degrees.');
    say('description-in-tree', described ? 'yes' : 'no');
    const announced = await page.$eval('#announce', (region) => region.textContent);
    say('description-announced', announced.includes('The plot: f(t) over one period') ? 'yes' : announced);
    say('live-region', await page.$eval('#announce', (region) => region.getAttribute('aria-live')));
  } catch (error) {
    say('failed', error.message.split('\n')[0]);
    process.exitCode = 1;
  } finally {
    await browser.close();
  }
})();
