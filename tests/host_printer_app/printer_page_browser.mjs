// Drives a headless Chromium over its DevTools protocol (node's own WebSocket, no packages)
// through the application's web pages: the home page lists the printer PRINTER, its page leads
// to the form of its printing defaults, which shows the module's options; the form's
// printhost-dither is set to DITHER and the form submitted with the browser's own submit. The
// last line is the outcome as JSON.
//   node [--experimental-websocket] printer_page_browser.mjs CHROMIUM URL PRINTER DITHER PROFILE_DIR [--no-sandbox]
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

const [chromium, url, printer, dither, profile, ...extra] = process.argv.slice(2);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const outcome = (result) => { process.stdout.write(JSON.stringify(result) + "\n"); };

const browser = spawn(chromium, ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`, "--remote-debugging-port=0",
  "--window-size=1100,800", ...extra, "about:blank"], { stdio: ["ignore", "ignore", "ignore"] });

// Polls `test` every 50 ms, at most `tries` times.
async function until(test, tries) {
  for (let i = 0; i < tries; ++i) {
    let value;
    try { value = await test(); } catch { value = null; }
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
  // A page is loaded when its document is complete and it is not the one marked before.
  const loaded = () => until(() => evaluate("document.readyState === 'complete' && location.href !== 'about:blank' && !window.seen"), 400);
  const follow = async (expression) => {
    await evaluate("window.seen = true");
    const href = await evaluate(expression);
    if (!href) return null;
    await evaluate(`location.href = ${JSON.stringify(href)}`);
    return loaded();
  };

  if (!(await loaded())) return { ok: false, why: "the home page did not load" };
  const home = await evaluate("document.body.innerText");
  // The printer's own page, by the home page's link to it.
  if (!(await follow(`[...document.querySelectorAll('a')].map((a) => a.href).find((h) => new URL(h).pathname.replace(/\\/$/, '').endsWith('/${printer}')) || ''`)))
    return { ok: false, why: "the home page has no link to the printer", home };
  const printer_page = await evaluate("location.pathname");
  // Its printing defaults, by the printer page's link.
  if (!(await follow("[...document.querySelectorAll('a')].map((a) => a.href).find((h) => new URL(h).pathname.endsWith('/printing')) || ''")))
    return { ok: false, why: "the printer's page has no link to its printing defaults", home, printer_page };
  const form_page = await evaluate("location.pathname");
  const shown = await evaluate(`(() => {
    const select = document.querySelector('select[name="printhost-dither"]');
    return { dither: select ? [...select.options].map((o) => o.value) : null, selected: select ? select.value : null,
             names: [...document.querySelectorAll('form [name]')].map((e) => e.name) };
  })()`);
  if (!shown.dither) return { ok: false, why: "the form has no printhost-dither", home, printer_page, form_page, shown };
  // Set as a user does, then submitted as the browser submits the form.
  await evaluate("window.seen = true");
  const submitted = await evaluate(`(() => {
    const select = document.querySelector('select[name="printhost-dither"]');
    select.value = ${JSON.stringify(dither)};
    select.dispatchEvent(new Event('change', { bubbles: true }));
    const button = select.form.querySelector('[type=submit]');
    select.form.requestSubmit(button || undefined);
    return select.value;
  })()`);
  if (!(await loaded())) return { ok: false, why: "the form's answer did not load" };
  const answer = await evaluate("document.body.innerText");
  const after = await evaluate(`document.querySelector('select[name="printhost-dither"]')?.value ?? null`);
  return { ok: true, home, printer_page, form_page, shown, submitted, answer, after };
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
