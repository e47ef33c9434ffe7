// Figures of the students' page, run by hand (they are not a test):
//   node tests/e2e/measure.mjs [--runs 20] [--docs]
// Loads the page of a seated student again and again and reports the time from navigation to
// a playable board (the page's "tavlora-playable" mark), and what a cold load fetches before
// the child's first tap (the sounds come only after it). --docs also writes the README's
// screenshots into docs/, in English and Russian at desktop and phone width. TAVLORA_SERVICE
// names the service binary.

import path from 'node:path';
import { Service, Teacher, launchBrowser, positionSegment, sleep, waitFor } from './lib.mjs';

const args = process.argv.slice(2);
const runs = Number(args[args.indexOf('--runs') + 1]) || 20;
const docs = args.includes('--docs');
const DOCS = path.resolve(import.meta.dirname, '../../docs');

const service = new Service(['--engine-movetime-ms', '100']);
const teacher = new Teacher(service);
let context;
let failed = false;

// The page's own record of what it fetched: [name, bytes on the wire, body bytes].
const fetched = (page) => page.evaluate(() =>
  performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))
    .map((e) => [new URL(e.name).pathname, e.transferSize, e.decodedBodySize]));
const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

try {
  await service.start();
  await teacher.signIn('teacher@measure.example');
  const room = (await teacher.get('/room/new/Chess%20club')).RoomId;
  ({ context } = await launchBrowser({ locale: 'en-US' }));
  const page = context.pages()[0] || await context.newPage();
  await page.goto(`${service.api}/student/?id=${room}`);
  await page.fill('#user-name', 'Mia');
  await page.click('#join-button');
  await page.waitForSelector('#lesson:not([hidden])');
  const users = await teacher.get(`/room/users/${room}`);
  const workplace = Object.keys(users).find((k) => users[k] === 'Mia');
  await teacher.pushTask(workplace, {
    fen: '6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1', answer: 'stockfish',
    selected: 'd81', arrows: 'd1d8', dangerArrows: 'f7f6',
  });
  const playable = async () => (await page.getAttribute('#status', 'data-reason')) === 'your_move';
  await waitFor('the task', playable);

  const times = [];
  for (let i = 0; i < runs; i++) {
    await page.reload();
    await waitFor('a playable board', playable);
    times.push(await page.evaluate(() => performance.getEntriesByName('tavlora-playable')[0].startTime));
  }
  times.sort((a, b) => a - b);
  const at = (p) => times[Math.min(times.length - 1, Math.floor(p * times.length))];
  console.log(`page load to a playable board over ${runs} loads: median ${at(0.5).toFixed(1)} ms, ` +
              `p90 ${at(0.9).toFixed(1)} ms, max ${times[times.length - 1].toFixed(1)} ms`);

  // A cold load: nothing in the browser's cache, and no tap yet.
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.clearBrowserCache');
  await page.reload();
  await waitFor('a playable board', playable);
  await sleep(500);
  const before = await fetched(page);
  const wire = before.reduce((sum, [, t]) => sum + t, 0);
  const bodies = before.reduce((sum, [, , b]) => sum + b, 0);
  console.log(`before the first tap: ${before.length} files, ${wire} bytes (${kib(wire)}) on the wire, ` +
              `bodies ${bodies} bytes, uncompressed: ${before.map(([n]) => n).join(' ')}`);
  if (before.some(([n]) => n.endsWith('.wav'))) throw new Error('a sound was fetched before the first tap');
  await page.keyboard.press('Shift');
  await waitFor('the sounds', async () => (await fetched(page)).filter(([n]) => n.endsWith('.wav')).length === 4);
  const sounds = (await fetched(page)).filter(([n]) => n.endsWith('.wav'));
  const soundBytes = sounds.reduce((sum, [, t]) => sum + t, 0);
  console.log(`after the first tap: the four sounds, ${soundBytes} bytes (${kib(soundBytes)})`);

  if (docs) {
    // A task a child meets: find the mate after the teacher's answer, with the teacher's
    // marks and arrows; the last move and the side to move show.
    await teacher.pushTask(workplace, {
      fen: 'r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR w KQkq - 2 3', answer: 'manual',
      caption: 'Queen out first',
    });
    await waitFor('the task', playable);
    await page.fill('#move-input', 'd1h5');
    await page.click('#move-button');
    await waitFor('the move', async () => (await page.getAttribute('#status', 'data-reason')) === 'waiting');
    const snapshot = await teacher.snapshot(workplace);
    const answer = await teacher.get(`/workplace/move/${workplace}/g8f6/${positionSegment(snapshot.position)}/1`);
    if (answer.success !== 1) throw new Error('the answer: ' + JSON.stringify(answer));
    await teacher.setParameter(workplace, 'selected', 'f71');
    await teacher.setParameter(workplace, 'arrows', 'c4f7');
    await waitFor('the answer', playable);
    const captions = { en: 'Black took the bait.<br>Find the mate in one!',
                       ru: 'Чёрные попались.<br>Найди мат в один ход!' };
    for (const lang of ['en', 'ru']) {
      await teacher.setParameter(workplace, 'puzzle_task', captions[lang]);
      await page.click(`.language-switch button[data-lang="${lang}"]`);
      await waitFor('the caption', async () => (await page.textContent('#caption')).startsWith(captions[lang].slice(0, 8)));
      for (const [name, size] of [[`student-${lang}-desktop.png`, { width: 1024, height: 900 }],
                                  [`student-${lang}-phone.png`, { width: 390, height: 800 }]]) {
        await page.setViewportSize(size);
        await sleep(300);
        await page.screenshot({ path: path.join(DOCS, name) });
      }
    }
    await page.click('.language-switch button[data-lang="en"]');
    const projector = await context.newPage();
    await projector.setViewportSize({ width: 1024, height: 860 });
    await projector.goto(`${service.api}/room-code/?id=${room}`);
    await projector.screenshot({ path: path.join(DOCS, 'room-code.png') });
    console.log(`screenshots written into ${DOCS}`);
  }
} catch (error) {
  failed = true;
  throw error;
} finally {
  if (context) await context.close();
  teacher.close();
  await service.stop({ failed });
}
