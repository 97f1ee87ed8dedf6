// The browser half of the qx-web browser test: headless Chromium loads the
// page, types the key script into the terminal, finds the sixel picture in
// a screenshot, keeps the screen with Ctrl-P, finds the sound of the plot
// in an audio element and its numbers among the links, downloads a kept
// file, the kept picture and the keys of the session, and goes on to the
// end of QXMAIN. It prints what it found, one fact a line, for the
// test to judge; it fails by itself only when a step cannot be done.
//
//   node browser_check.cjs '{"url":..., "nodeModules":..., "palette":[[r,g,b],...],
//                            "steps":[{"waitFor":..., "paste":..., "keys":...}], "endSteps":[...],
//                            "sessionRoot":..., "downloads":..., "screenshot":...}'
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { createRequire } = require('node:module');

const given = JSON.parse(process.argv[2]);
const puppeteer = createRequire(path.join(given.nodeModules, 'index.js'))('puppeteer-core');
const { sleep, say, WaitForText, Play } = require(path.join(__dirname, 'page_steps.cjs'));

async function ScreenText(page) {
  return page.evaluate(() => {
    const buffer = window.term.buffer.active;
    const rows = [];
    for (let row = 0; row < window.term.rows; ++row) rows.push(buffer.getLine(row).translateToString(true));
    return rows.join('\n');
  });
}

// Each pixel of a screenshot of the 80x25 cells, counted by the palette
// colour it is (within the sixel format's per-cent steps), or as other.
// They are counted in COUNTER, a blank page of its own: the page itself may
// load no image.
async function CountColours(page, counter, palette) {
  const screen = await page.$('.xterm-screen');
  const shot = await screen.screenshot({ encoding: 'base64' });
  return counter.evaluate(
    async (png, colours) => {
      const image = new Image();
      image.src = 'data:image/png;base64,' + png;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const data = context.getImageData(0, 0, image.width, image.height).data;
      const counts = new Array(colours.length).fill(0);
      let other = 0;
      for (let at = 0; at < data.length; at += 4) {
        const found = colours.findIndex(
          ([r, g, b]) => Math.abs(data[at] - r) <= 3 && Math.abs(data[at + 1] - g) <= 3 && Math.abs(data[at + 2] - b) <= 3,
        );
        if (found < 0) ++other;
        else ++counts[found];
      }
      return { counts, other, total: data.length / 4, width: image.width, height: image.height };
    },
    shot,
    given.palette,
  );
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--force-device-scale-factor=1'],
  });
  try {
    const counter = await browser.newPage();
    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 700 });
    // Whatever the page's Content-Security-Policy refuses is noted.
    await page.evaluateOnNewDocument(() => {
      window.refusedByPolicy = [];
      document.addEventListener('securitypolicyviolation', (event) => {
        window.refusedByPolicy.push(`${event.violatedDirective} ${event.blockedURI}`);
      });
    });
    await page.goto(given.url);
    await WaitForText(page, 'MAIN MENU');
    say('menu', 'shown');
    const focused = await page.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea'));
    say('focus', focused ? 'terminal' : 'elsewhere');

    await Play(page, given.steps);
    // The picture is drawn when the image addon has decoded it: wait until
    // the screenshot is the plot's, mostly its black background (not the
    // text screen before it) with at least two colours drawn on it.
    let found = null;
    for (let tries = 0; tries < 50; ++tries) {
      found = await CountColours(page, counter, given.palette);
      const drawn = found.counts.filter((count, index) => index !== 0 && count > 100).length;
      if (found.counts[0] * 2 > found.total && drawn >= 2) break;
      await sleep(200);
    }
    say('screenshot', found.width, found.height);
    say('counts', ...found.counts);
    say('other', found.other);
    say('total', found.total);
    await (await page.$('#screen')).screenshot({ path: given.screenshot });

    // Ctrl-P keeps the screen; the page offers the kept files.
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyP');
    await page.keyboard.up('Control');
    let keptBy = 'QX';
    try {
      await page.waitForSelector('#kept-files a', { timeout: 3000 });
    } catch {
      // Until QX keeps screens itself, the test puts one in the session's folder.
      keptBy = 'the test';
      const folder = fs.readdirSync(given.sessionRoot).find((name) => name.startsWith('session-'));
      fs.writeFileSync(path.join(given.sessionRoot, folder, 'QX-0001.txt'), 'a kept screen\n');
      await page.waitForSelector('#kept-files a', { timeout: 5000 });
    }
    say('kept-by', keptBy);
    // The plot's sound is offered as an audio element: what its source is
    // served as, and how long the browser finds it when it loads it.
    try {
      await page.waitForSelector('#kept-files audio', { timeout: 5000 });
      const sound = await page.$eval('#kept-files audio', async (audio) => {
        const response = await fetch(audio.src);
        const bytes = new Uint8Array(await response.arrayBuffer());
        const loaded = new Promise((resolve, reject) => {
          audio.addEventListener('loadedmetadata', resolve, { once: true });
          audio.addEventListener('error', () => reject(new Error('the sound cannot be played')), { once: true });
        });
        audio.preload = 'metadata';
        audio.load();
        await loaded;
        return { type: response.headers.get('content-type'), head: String.fromCharCode(...bytes.slice(0, 4)),
                 seconds: audio.duration };
      });
      say('sound', sound.head, sound.seconds.toFixed(2), sound.type);
    } catch (error) {
      say('sound', 'none', error.message.split('\n')[0]);
    }
    // The plot's numbers are offered as a download beside it.
    let numbers = 'none';
    try {
      const csv = '#kept-files a[download$=".csv"]';
      await page.waitForSelector(csv, { timeout: 5000 });
      numbers = await page.$eval(csv, async (link) => {
        const response = await fetch(link.href);
        const header = (await response.text()).split('\r\n')[0];
        return `${header} ${response.headers.get('content-type')}`;
      });
    } catch (error) {
      numbers = `none ${error.message.split('\n')[0]}`;
    }
    say('numbers', numbers);
    const name = await page.$eval('#kept-files a', (link) => link.textContent);
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: given.downloads });
    await page.click('#kept-files a');
    const downloaded = path.join(given.downloads, name);
    for (let tries = 0; tries < 50 && !fs.existsSync(downloaded); ++tries) await sleep(100);
    say('downloaded', name, fs.existsSync(downloaded) ? fs.statSync(downloaded).size : -1);
    // The kept picture, and the keys of the session so far, handed in.
    for (const [fact, selector] of [['picture', '#kept-files a[download$=".png"]'], ['keys', '#keys-link']]) {
      const file = await page.$eval(selector, (link) => link.download);
      await page.click(selector);
      const where = path.join(given.downloads, file);
      for (let tries = 0; tries < 50 && !fs.existsSync(where); ++tries) await sleep(100);
      say(fact, file, fs.existsSync(where) ? fs.statSync(where).size : -1);
    }

    // The click took the keyboard to the link; the student clicks back
    // into the screen.
    await page.click('.xterm-screen');
    await Play(page, given.endSteps);
    await page.waitForFunction(() => document.getElementById('status').textContent.length > 0, { timeout: 15000 });
    say('status', await page.$eval('#status', (status) => status.textContent));
    const refused = await page.evaluate(() => window.refusedByPolicy);
    say('policy', refused.length === 0 ? 'kept' : refused.join(', '));
  } catch (error) {
    say('failed', error.message.split('\n')[0]);
    console.error(await ScreenText((await browser.pages())[2]).catch(() => ''));
    process.exitCode = 1;
  } finally {
    await browser.close();
  }
})();
