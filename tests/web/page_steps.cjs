// What the browser checks share: waiting for a text on the page's terminal
// and playing a key script into it, and printing one fact a line.
'use strict';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const say = (...words) => console.log(words.join(' '));

async function WaitForText(page, text, timeout = 15000) {
  await page.waitForFunction(
    (wanted) => {
      if (!window.term) return false;
      const buffer = window.term.buffer.active;
      for (let row = 0; row < window.term.rows; ++row) {
        if (buffer.getLine(row).translateToString(true).includes(wanted)) return true;
      }
      return false;
    },
    { timeout },
    text,
  );
}

// A step may paste text before its keys: pasted into a line input, the
// characters QX takes show as pasteShows, each one it cannot take rings
// the bell (the bells are counted until pasteBells have rung), and Esc
// clears the line again.
async function Play(page, steps) {
  for (const step of steps) {
    if (step.waitFor) await WaitForText(page, step.waitFor);
    if (step.paste) {
      await page.evaluate(() => {
        window.qxBells = 0;
        window.term.onBell(() => {
          window.qxBells += 1;
        });
      });
      await page.evaluate((text) => window.term.paste(text), step.paste);
      await WaitForText(page, step.pasteShows);
      await page
        .waitForFunction((bells) => window.qxBells >= bells, { timeout: 5000 }, step.pasteBells)
        .catch(() => {});
      say('pasted', 'shown', 'with', await page.evaluate(() => window.qxBells), 'bells');
      await page.keyboard.press('Escape');
    }
    await page.keyboard.type(step.keys);
  }
}

module.exports = { sleep, say, WaitForText, Play };
