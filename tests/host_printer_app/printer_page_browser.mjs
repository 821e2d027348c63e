// Drives a headless Chromium over its DevTools protocol (node's own WebSocket, no packages)
// through the application's web pages: the home page lists the printer PRINTER, its page leads
// to the form of its printing defaults, which shows the module's options; the form's
// printhost-dither is set to DITHER and the form submitted with the browser's own submit. The
// last line is the outcome as JSON.
//   node [--experimental-websocket] printer_page_browser.mjs CHROMIUM URL PRINTER DITHER PROFILE_DIR [--no-sandbox]
import { run, until } from "../support/headless_browser.mjs";

const [chromium, url, printer, dither, profile, ...extra] = process.argv.slice(2);

await run({ chromium, url, profile, extra }, async (evaluate) => {
  // A page is loaded when its document is complete and it is not the one marked before; while it
  // is being replaced an evaluation may fail, which counts as not yet.
  const loaded = () => until(async () => {
    try {
      return await evaluate("document.readyState === 'complete' && location.href !== 'about:blank' && !window.seen");
    } catch {
      return null;
    }
  }, 400);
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
});
