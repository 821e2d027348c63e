// Drives a headless Chromium over its DevTools protocol (node's own WebSocket, no packages):
// opens the tray page, says "ready" on a line once the page follows the event stream, then
// waits for the job `JOB` to appear without a reload, decodes its first thumbnail and opens it
// in the page viewer, its command trace and its inks one at a time. The last line is the outcome as JSON.
//   node [--experimental-websocket] tray_browser.mjs CHROMIUM URL JOB PROFILE_DIR [--no-sandbox]
import { run, until } from "../support/headless_browser.mjs";

const [chromium, url, job, profile, ...extra] = process.argv.slice(2);

await run({ chromium, url, profile, extra }, async (evaluate) => {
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
});
