// A headless Chromium driven over its DevTools protocol (node's own WebSocket, no packages), for
// the browser tests: `run(main)` starts the browser on a fresh profile, opens a page on `url` and
// hands `main` its `evaluate`; the result of `main` (or why it failed) is written as the last line,
// as JSON, and the browser is closed before the script ends, so that its profile is left alone for
// the caller.
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Polls `test` every 50 ms, at most `tries` times.
export async function until(test, tries) {
  for (let i = 0; i < tries; ++i) {
    const value = await test();
    if (value) return value;
    await sleep(50);
  }
  return null;
}

// `extra`: more browser flags (--no-sandbox where the caller runs as root).
export async function run({ chromium, url, profile, extra = [] }, main) {
  const browser = spawn(chromium, ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`, "--remote-debugging-port=0",
    "--window-size=1100,800", ...extra, "about:blank"], { stdio: ["ignore", "ignore", "ignore"] });

  let socket, next = 1;
  const waiting = new Map();
  const send = (method, params = {}, sessionId) => {
    const id = next++;
    socket.send(JSON.stringify({ id, method, params, sessionId }));
    return new Promise((done, fail) => waiting.set(id, { done, fail }));
  };

  async function open() {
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
    return main(evaluate);
  }

  let result;
  try {
    result = await open();
  } catch (error) {
    result = { ok: false, why: String(error) };
  }
  process.stdout.write(JSON.stringify(result) + "\n");
  const ended = new Promise((done) => browser.once("exit", done));
  try { await Promise.race([send("Browser.close"), sleep(2000)]); } catch {}
  if (browser.exitCode === null) browser.kill();
  await Promise.race([ended, sleep(5000)]);
  process.exit(0);
}
