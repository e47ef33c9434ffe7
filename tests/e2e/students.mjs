// Students in headless Chromium for the teacher program's own tests: each student is a page
// of the real service's students' board. Commands come one per line on stdin, answers go out
// as one JSON object per line on stdout.
//
//   node students.mjs API_BASE ROOM_ID
//   join NAME          a new page joins the room       -> {"joined":NAME,"workplace":"..."}
//   move NAME MOVE     types the move on NAME's page   -> {"moved":NAME}
//   page NAME          what NAME's page shows          -> {"page":NAME,"caption":...,"reason":...,
//                                                          "link":...}
//   piece NAME SQUARE  the piece on a square of NAME's board -> {"piece":NAME,"square":...,"is":...}
//   tmove NAME MOVE    types the move and says when things happened on the page, in wall-clock
//                      milliseconds: the Enter key, the move request sent, its reply's end
//                                      -> {"tmoved":NAME,"key":...,"sent":...,"answered":...}
//   quit               closes the browser and ends

import readline from 'node:readline';
import { chromium } from 'playwright-core';
import { CHROMIUM, LAUNCH_ARGS } from './lib.mjs';

const [api, room] = process.argv.slice(2);
const say = (object) => process.stdout.write(JSON.stringify(object) + '\n');
const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: LAUNCH_ARGS });
const pages = new Map();

async function join(name) {
  const context = await browser.newContext({ viewport: { width: 800, height: 900 }, locale: 'en-US' });
  const page = await context.newPage();
  await page.goto(`${api}/student/?id=${room}`);
  await page.fill('#user-name', name);
  await page.click('#join-button');
  await page.waitForSelector('#lesson:not([hidden])');
  const seat = await page.evaluate(() => JSON.parse(localStorage.getItem('tavlora.workplace')));
  // When the child presses Enter, for the timed moves.
  await page.evaluate(() => document.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') window.tavloraEnterAt = performance.timeOrigin + performance.now();
  }, true));
  pages.set(name, page);
  say({ joined: name, workplace: seat.workplace });
}

async function move(name, text) {
  const page = pages.get(name);
  await page.fill('#move-input', text);
  await page.press('#move-input', 'Enter');
  say({ moved: name });
}

async function timedMove(name, text) {
  const page = pages.get(name);
  await page.evaluate(() => performance.clearResourceTimings());
  await page.fill('#move-input', text);
  await page.press('#move-input', 'Enter');
  const times = await page.waitForFunction(() => {
    const entry = performance.getEntriesByType('resource')
      .find((e) => e.name.includes('/student/move/') && e.responseEnd > 0);
    if (!entry) return null;
    return {
      key: window.tavloraEnterAt,
      sent: performance.timeOrigin + (entry.requestStart || entry.fetchStart),
      answered: performance.timeOrigin + entry.responseEnd,
    };
  }, null, { timeout: 10000, polling: 5 });
  say({ tmoved: name, ...(await times.jsonValue()) });
}

async function show(name) {
  const page = pages.get(name);
  say({
    page: name,
    caption: await page.textContent('#caption'),
    reason: await page.getAttribute('#status', 'data-reason'),
    link: await page.getAttribute('#link-state', 'data-state'),
  });
}

async function piece(name, square) {
  const is = await pages.get(name).locator(`.layer-pieces use[data-square="${square}"]`)
    .getAttribute('data-piece', { timeout: 500 }).catch(() => null);
  say({ piece: name, square, is });
}

const lines = readline.createInterface({ input: process.stdin });
for await (const line of lines) {
  const [command, name, argument] = line.trim().split(' ');
  try {
    if (command === 'join') await join(name);
    else if (command === 'move') await move(name, argument);
    else if (command === 'page') await show(name);
    else if (command === 'piece') await piece(name, argument);
    else if (command === 'tmove') await timedMove(name, argument);
    else if (command === 'quit') break;
  } catch (error) {
    say({ error: String(error), command: line });
  }
}
await browser.close();
