// The browser half of the proxy test: headless Chromium opens TABS tabs of
// QX through HAProxy over https, each in a browser context of its own (its
// own cookies, as each student's browser), and says which instance
// HAProxy's cookie put each on; keeps a screen in the first tab and
// fetches it through the proxy; stops the first tab's instance (SIGTERM to
// its process) and says what each tab sees then; and opens two new tabs,
// one in the first tab's browser (its cookie names the stopped instance)
// and one in a new browser. It prints one fact a line, for the test to
// judge; it fails by itself only when a step cannot be done.
//
//   node proxy_check.cjs '{"url":..., "nodeModules":..., "tabs":N, "pids":{"qx1":PID,...},
//                          "onward":[{"waitFor":..., "keys":...}], "onwardShows":..., "keep":[...]}'
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { createRequire } = require('node:module');

const given = JSON.parse(process.argv[2]);
const puppeteer = createRequire(path.join(given.nodeModules, 'index.js'))('puppeteer-core');
const { sleep, say, WaitForText, Play } = require(path.join(__dirname, 'page_steps.cjs'));

// The instance HAProxy's cookie names for this tab's browser.
async function Instance(page) {
  const cookie = (await page.cookies()).find((each) => each.name === 'QXINSTANCE');
  return cookie ? cookie.value : 'none';
}

async function OpenTab(context) {
  const page = await context.newPage();
  await page.setViewport({ width: 1000, height: 700 });
  await page.goto(given.url);
  await WaitForText(page, 'MAIN MENU');
  return page;
}

// How many QXMAINs each instance runs: the children of its process.
function QxMainsOf(pid) {
  let count = 0;
  for (const name of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[1]) === pid) ++count;
    } catch {
      // The process ended meanwhile.
    }
  }
  return count;
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    // The certificate is one the test made for itself.
    acceptInsecureCerts: true,
    args: ['--no-sandbox', '--disable-gpu', '--force-device-scale-factor=1'],
  });
  try {
    const tabs = [];
    for (let n = 0; n < given.tabs; ++n) {
      const context = await browser.createBrowserContext();
      const page = await OpenTab(context);
      const instance = await Instance(page);
      tabs.push({ context, page, instance });
      say(`tab${n}`, await page.evaluate(() => location.protocol), instance);
    }
    // The QXMAIN of a tab is started when its WebSocket opens; wait a
    // little for the counts to settle.
    await sleep(200);
    say('qxmains', ...Object.entries(given.pids).map(([name, pid]) => `${name}=${QxMainsOf(pid)}`));

    // A kept screen: Ctrl-P at the plot, then the link under the screen
    // fetched as a download is, with the browser's cookie: the picture, beside
    // the sound and numbers a plot keeps too.
    const first = tabs[0].page;
    await Play(first, given.keep);
    await sleep(500);
    await first.keyboard.down('Control');
    await first.keyboard.press('KeyP');
    await first.keyboard.up('Control');
    await first.waitForSelector('#kept-files a[download$=".png"]', { timeout: 5000 });
    const link = await first.$eval('#kept-files a[download$=".png"]', (a) => ({ name: a.textContent, href: a.href }));
    const fetched = await first.evaluate(async (href) => {
      const response = await fetch(href);
      const bytes = new Uint8Array(await response.arrayBuffer());
      return { status: response.status, size: bytes.length, magic: String.fromCharCode(...bytes.slice(1, 4)) };
    }, link.href);
    say('downloaded', link.name, fetched.status, fetched.size, fetched.magic || '-');

    // The first tab's instance stopped mid-session.
    const stopped = tabs[0].instance;
    say('stopped', stopped);
    process.kill(given.pids[stopped], 'SIGTERM');
    for (let n = 0; n < tabs.length; ++n) {
      const { page, instance } = tabs[n];
      if (instance === stopped) {
        await page
          .waitForFunction(() => document.getElementById('status').textContent.length > 0, { timeout: 15000 })
          .catch(() => {});
        say(`after${n}`, await page.$eval('#status', (status) => status.textContent || 'nothing'));
      } else {
        let goingOn = 'going-on';
        try {
          await Play(page, given.onward);
          await WaitForText(page, given.onwardShows);
        } catch (error) {
          goingOn = 'stuck: ' + error.message.split('\n')[0];
        }
        say(`after${n}`, goingOn);
      }
    }

    // New tabs: in the first tab's browser, whose cookie names the
    // stopped instance, and in a new browser.
    for (const [fact, context] of [
      ['newtab-same-browser', tabs[0].context],
      ['newtab-new-browser', await browser.createBrowserContext()],
    ]) {
      try {
        const page = await OpenTab(context);
        say(fact, 'menu', await Instance(page));
      } catch (error) {
        say(fact, 'no-menu', error.message.split('\n')[0]);
      }
    }
  } catch (error) {
    say('failed', error.message.split('\n')[0]);
    process.exitCode = 1;
  } finally {
    await browser.close();
  }
})();
