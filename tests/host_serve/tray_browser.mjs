// Drives a headless Chromium over its DevTools protocol (node's own WebSocket, no packages):
// opens the tray page, says "ready" on a line once the page follows the event stream, then
// waits for the job `JOB` to appear without a reload, decodes its first thumbnail and opens it
// in the page viewer, its command trace and its inks one at a time. The last line is the outcome as JSON.
//   node [--experimental-websocket] tray_browser.mjs CHROMIUM URL JOB PROFILE_DIR [--no-sandbox]
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

const [chromium, url, job, profile, ...extra] = process.argv.slice(2);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const outcome = (result) => { process.stdout.write(JSON.stringify(result) + "\n"); };

const browser = spawn(chromium, ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`, "--remote-debugging-port=0",
  "--window-size=1100,800", ...extra, "about:blank"], { stdio: ["ignore", "ignore", "ignore"] });

// Polls `test` every 50 ms, at most `tries` times.
async function until(test, tries) {
  for (let i = 0; i < tries; ++i) {
    const value = await test();
    if (value) return value;
    await sleep(50);
  }
  return null;
}

let socket, next = 1;
const waiting = new Map();
function send(method, params = {}, sessionId) {
  const id = next++;
  socket.send(JSON.stringify({ id, method, params, sessionId }));
  return new Promise((done, fail) => waiting.set(id, { done, fail }));
}

async function main() {
  const active = join(profile, "DevToolsActivePort");
  if (!(await until(() => existsSync(active) && readFileSync(active, "utf8").includes("\n"), 400)))
    return { ok: false, why: "the browser gave no DevTools port" };
  const [port, path] = readFileSync(active, "utf8").split("\n");
  socket = new WebSocket(`ws://127.0.0.1:${port}${path}`);
  await new Promise((done, fail) => { socket.onopen = done; socket.onerror = fail; });
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    const call = waiting.get(message.id);
    if (!call) return;
    waiting.delete(message.id);
    if (message.error) call.fail(new Error(message.error.message)); else call.done(message.result);
  };
  const { targetId } = await send("Target.createTarget", { url });
  const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
  const evaluate = async (expression) =>
    (await send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true }, sessionId)).result.value;

  if (!(await until(() => evaluate("document.getElementById('live')?.classList.contains('on') === true"), 400)))
    return { ok: false, why: "the page never followed the event stream" };
  const before = await evaluate("document.querySelectorAll('article.job').length");
  await evaluate("window.sameDocument = true");
  process.stdout.write("ready\n");
  if (!(await until(() => evaluate(`!!document.getElementById('job-${job}')`), 400)))
    return { ok: false, why: `job ${job} did not appear` };
  const after = await evaluate("document.querySelectorAll('article.job').length");
  const reloaded = !(await evaluate("window.sameDocument === true"));
  const order = await evaluate("[...document.querySelectorAll('article.job')].map((a) => Number(a.dataset.job))");
  const thumbnail = await evaluate(`(async () => {
    const img = document.querySelector('#job-${job} .thumb img');
    img.loading = 'eager';
    await img.decode();
    return { width: img.naturalWidth, height: img.naturalHeight, ratio: getComputedStyle(img).aspectRatio };
  })()`);
  // The page viewer: the paper's own size at 96 CSS pixels an inch, and zoomed, each way alike.
  const viewer = await evaluate(`(async () => {
    document.querySelector('#job-${job} .thumb').click();
    const image = document.getElementById('viewer-image');
    const size = () => [parseFloat(image.style.width), parseFloat(image.style.height)];
    document.querySelector('[data-zoom=paper]').click();
    const paper = size();
    document.querySelector('[data-zoom=in]').click();
    const zoomed = size();
    return { open: document.getElementById('viewer').open, paper, zoomed,
             rendering: getComputedStyle(image).imageRendering };
  })()`);
  // The trace beside the page: pick the first command that drew rows, then a row it drew.
  const trace = await evaluate(`(async () => {
    const list = document.getElementById('trace-list');
    for (let i = 0; i < 200 && !list.querySelector('li[data-index]'); i++) await new Promise((r) => setTimeout(r, 25));
    const items = [...list.querySelectorAll('li[data-index]')];
    const drawing = items.find((li) => li.textContent.includes('(rows '));
    if (!drawing) return { commands: items.length, marked: false, mark_height: 0, picked_by_row: 0 };
    drawing.click();
    const mark = document.getElementById('row-mark');
    const marked = !mark.hidden;
    const mark_height = mark.getBoundingClientRect().height;
    const first = Number(drawing.textContent.match(/\\(rows (\\d+)-/)[1]);
    const image = document.getElementById('viewer-image');
    const box = image.getBoundingClientRect();
    const y = (first + 0.5) / image.naturalHeight * box.height;
    image.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: box.left + 5, clientY: box.top + y }));
    return { commands: items.length, marked, mark_height, picked_by_row: list.querySelectorAll('li.picked').length };
  })()`);
  // The inks of the page alone: a button for each plane switches the picture shown, and "all inks"
  // brings the page back.
  const inks = await evaluate(`(async () => {
    const buttons = [...document.querySelectorAll('#viewer-inks button')];
    const image = document.getElementById('viewer-image');
    const shown = { buttons: buttons.map((b) => b.textContent), hidden: document.getElementById('viewer-inks').hidden,
                    page: image.src };
    const plane = buttons.find((b) => b.textContent === 'black');
    if (!plane) return shown;
    plane.click();
    shown.plane = image.src;
    try { await image.decode(); shown.decoded = image.naturalWidth + "x" + image.naturalHeight; } catch (e) { shown.decoded = String(e); }
    shown.pressed = plane.getAttribute('aria-pressed');
    buttons[0].click();
    shown.back = image.src;
    return shown;
  })()`);
  return { ok: true, before, after, reloaded, order, thumbnail, viewer, trace, inks };
}

let result;
try {
  result = await main();
} catch (error) {
  result = { ok: false, why: String(error) };
}
outcome(result);
// The browser ends before the script does, so that its profile is left alone for the caller.
const ended = new Promise((done) => browser.once("exit", done));
try { await Promise.race([send("Browser.close"), sleep(2000)]); } catch {}
if (browser.exitCode === null) browser.kill();
await Promise.race([ended, sleep(5000)]);
process.exit(0);
