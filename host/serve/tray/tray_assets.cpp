/*
 * Holds the tray's front end as three string constants: the HTML page, its style sheet and its
 * script. They depend on each other through ids, classes and data attributes, and the cards built
 * by job_card use the same names, so a rename in one place has to be made in the others. tray_page
 * fills the markers in the page, which then loads the other two by the paths /tray.css and
 * /tray.js. Once loaded, the script takes the sequence number from the page, opens the event
 * stream from that point and puts arriving cards among those already there. A click on a thumbnail
 * hands over to the viewer dialog, which works from the thumbnail's data attributes and fetches
 * the job's command trace.
 */
#include "host/serve/tray/tray_assets.h"

namespace host::tray {

// tray_page replaces the first occurrence of each marker, so each must stand here exactly once.
// The one for the empty notice sits inside the tag, directly after the class attribute, because it
// becomes either nothing or the word hidden with a leading space. The script looks up its elements
// as soon as it runs; defer holds it back until the document is parsed, so those lookups find
// them. The row-mark element shares the sheet box with the image, since its position is given in
// percent of that box. The text must not contain the raw string's closing delimiter.
const std::string_view page_html = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Output tray</title>
<link rel="stylesheet" href="/tray.css">
<script src="/tray.js" defer></script>
</head>
<body>
<header>
  <h1>Output tray</h1>
  <span id="live" class="live" title="new jobs appear here as they end">connecting</span>
</header>
<p id="empty" class="empty"@EMPTY@>No job yet: send a stream to one of the printing ports.</p>
<main id="jobs" data-seq="@SEQ@">
@JOBS@</main>
<dialog id="viewer">
  <div class="bar">
    <span id="viewer-title"></span>
    <span id="viewer-inks" class="inks" hidden></span>
    <span class="zoom">
      <button type="button" data-zoom="fit">fit</button>
      <button type="button" data-zoom="out" title="zoom out">&minus;</button>
      <span id="viewer-zoom"></span>
      <button type="button" data-zoom="in" title="zoom in">+</button>
      <button type="button" data-zoom="paper" title="the paper's own size">paper size</button>
    </span>
    <button type="button" id="viewer-close">close</button>
  </div>
  <div class="view">
    <div class="stage"><div class="sheet"><img id="viewer-image" alt=""><div id="row-mark" hidden></div></div></div>
    <aside class="trace">
      <p id="trace-note">The commands of the page: pick one to mark the rows it drew, or pick a row of the page.</p>
      <ol id="trace-list"></ol>
    </aside>
  </div>
</dialog>
</body>
</html>
)html";

// Some rules here carry behaviour. The sheet is positioned and shrinks to the image, a block
// without a gap below, so percentages set on the row mark measure the image itself. The mark
// ignores pointer events, so a click on a marked row still reaches the image. The stage's padding
// of 16px on each side is the 32 that fit() subtracts; change both together. The inks bar needs
// its own hidden rule because display: flex would otherwise override the hidden attribute.
// Thumbnails use object-fit: fill so that dots of unequal density are stretched to the paper's
// proportions.
const std::string_view tray_css = R"css(
:root { color-scheme: light; --ink: #1d232a; --line: #d5d9de; --soft: #f3f4f6; --bad: #b42318; --warn: #8a5a00; }
* { box-sizing: border-box; }
body { margin: 0; font: 14px/1.4 system-ui, sans-serif; color: var(--ink); background: #fafafa; }
header { display: flex; align-items: baseline; gap: 1em; padding: 12px 20px; border-bottom: 1px solid var(--line); background: #fff; }
h1 { font-size: 18px; margin: 0; }
.live { font-size: 12px; padding: 1px 8px; border-radius: 10px; background: var(--soft); }
.live.on { background: #dcfce7; }
.empty { padding: 20px; color: #666; }
main { padding: 12px 20px; display: grid; gap: 12px; }
.job { display: flex; gap: 16px; padding: 12px; background: #fff; border: 1px solid var(--line); border-radius: 6px; }
.job.failed { border-left: 4px solid var(--bad); }
.job.new { animation: arrive 1.5s ease-out; }
@keyframes arrive { from { background: #fff7d6; } to { background: #fff; } }
.thumbs { display: flex; flex-wrap: wrap; gap: 8px; align-items: flex-start; min-width: 120px; }
.thumb { padding: 0; border: 1px solid var(--line); background: #fff; cursor: zoom-in; box-shadow: 0 1px 3px rgba(0,0,0,.12); }
.thumb img { display: block; height: 150px; width: auto; max-width: 260px; object-fit: fill; }
.no-page { width: 110px; height: 150px; display: grid; place-items: center; color: #888; border: 1px dashed var(--line); }
.facts h2 { font-size: 15px; margin: 0 0 6px; }
.facts .number { color: #666; font-weight: normal; }
dl { display: grid; grid-template-columns: repeat(2, max-content minmax(10em, max-content)); gap: 2px 14px; margin: 0; }
dt { color: #666; }
dd { margin: 0; font-variant-numeric: tabular-nums; overflow-wrap: anywhere; }
.problem { margin: 6px 0 0; }
.error { color: var(--bad); }
.warnings { margin: 6px 0 0; padding-left: 18px; color: var(--warn); }
.downloads { margin: 8px 0 0; display: flex; gap: 10px; }
dialog { width: 96vw; height: 94vh; max-width: none; padding: 0; border: 0; border-radius: 6px; }
dialog::backdrop { background: rgba(0,0,0,.55); }
.bar { display: flex; gap: 12px; align-items: center; justify-content: space-between; padding: 8px 12px; border-bottom: 1px solid var(--line); }
.zoom { display: flex; gap: 6px; align-items: center; }
.inks { display: flex; gap: 4px; align-items: center; }
.inks[hidden] { display: none; }
.inks button[aria-pressed="true"] { background: var(--ink); color: #fff; }
.view { display: flex; height: calc(100% - 46px); }
.stage { overflow: auto; flex: 1; background: #8a8f96; padding: 16px; }
.sheet { position: relative; width: max-content; margin: auto; }
#viewer-image { display: block; image-rendering: pixelated; background: #fff; cursor: crosshair; }
#row-mark { position: absolute; left: 0; right: 0; background: rgba(255, 196, 0, .35); outline: 1px solid #c98a00; pointer-events: none; }
.trace { width: 34em; max-width: 40%; overflow: auto; border-left: 1px solid var(--line); font: 12px/1.35 ui-monospace, monospace; }
.trace p { margin: 8px 10px; font-family: system-ui, sans-serif; color: #555; }
.trace ol { list-style: none; margin: 0; padding: 0; }
.trace li { padding: 2px 10px; cursor: pointer; border-bottom: 1px solid var(--soft); white-space: pre-wrap; }
.trace li:hover { background: var(--soft); }
.trace li.picked { background: #fff1c2; }
.trace li.bad { color: var(--bad); cursor: default; }
)css";

// place() removes a card with the same id first, so a repeated event replaces instead of
// duplicating; among jobs 7, 5 and 3, job 6 goes before 5. fit() takes the tighter ratio: 8.5 by
// 11 inches is 816 by 1056 px, so a free area of 816 by 528 gives zoom 0.5. Rows are counted in
// image dots, whatever the zoom: rows 100 to 149 of 1000 are marked from 10% down, 5% high. A
// click at 240 of 480 px there means row 500. Cards enter as markup, so their text must arrive
// escaped. The trace's error line has no index and cannot be picked.
const std::string_view tray_js = R"js("use strict";
// New jobs arrive as server-sent events carrying their card; a thumbnail opens the page viewer,
// which keeps the paper's proportions (its size in inches from the dots and the resolution).
(() => {
  const jobs = document.getElementById("jobs");
  const live = document.getElementById("live");
  const viewer = document.getElementById("viewer");
  const image = document.getElementById("viewer-image");
  let seq = Number(jobs.dataset.seq) || 0;
  let paper = { w: 1, h: 1 }, zoom = 1;

  function place(card) {
    const number = Number(card.dataset.job);
    const old = document.getElementById(card.id);
    if (old) old.remove();
    let before = null;
    for (const other of jobs.querySelectorAll("article.job"))
      if (Number(other.dataset.job) < number) { before = other; break; }
    jobs.insertBefore(card, before);
    document.getElementById("empty").hidden = true;
  }

  function connect() {
    const events = new EventSource("/events?after=" + seq);
    events.onopen = () => { live.textContent = "live"; live.classList.add("on"); };
    events.onerror = () => { live.textContent = "reconnecting"; live.classList.remove("on"); };
    events.addEventListener("job", (event) => {
      const job = JSON.parse(event.data);
      seq = Math.max(seq, job.seq);
      const holder = document.createElement("template");
      holder.innerHTML = job.html;
      const card = holder.content.firstElementChild;
      if (!card) return;
      card.classList.add("new");
      place(card);
    });
  }

  const PX_PER_INCH = 96;
  function show() {
    image.style.width = (paper.w * PX_PER_INCH * zoom) + "px";
    image.style.height = (paper.h * PX_PER_INCH * zoom) + "px";
    document.getElementById("viewer-zoom").textContent = Math.round(zoom * 100) + "%";
  }
  function fit() {
    const stage = viewer.querySelector(".stage");
    const w = stage.clientWidth - 32, h = stage.clientHeight - 32;
    zoom = Math.max(0.01, Math.min(w / (paper.w * PX_PER_INCH), h / (paper.h * PX_PER_INCH)));
    show();
  }

  // The command trace beside the page: a command marks the rows it drew, a row of the page picks
  // the commands that drew it. Text from the stream goes in as text, never as markup.
  const list = document.getElementById("trace-list");
  const note = document.getElementById("trace-note");
  const mark = document.getElementById("row-mark");
  let traced = [];
  function markRows(rows) {
    const dots = image.naturalHeight;
    if (!rows || !dots) { mark.hidden = true; return; }
    mark.style.top = (100 * rows[0] / dots) + "%";
    mark.style.height = Math.max(100 * (rows[1] - rows[0] + 1) / dots, 0.2) + "%";
    mark.hidden = false;
  }
  function pick(items) {
    for (const li of list.querySelectorAll("li.picked")) li.classList.remove("picked");
    for (const li of items) li.classList.add("picked");
    if (items.length) items[0].scrollIntoView({ block: "nearest" });
  }
  function loadTrace(job, page) {
    list.textContent = "";
    traced = [];
    mark.hidden = true;
    note.textContent = "Reading the commands...";
    fetch("/jobs/" + job + "/trace.json").then((r) => r.ok ? r.json() : Promise.reject(r.status)).then((trace) => {
      note.textContent = "The commands of the page: pick one to mark the rows it drew, or pick a row of the page.";
      for (const c of trace.commands) {
        if (c.page !== page) continue;
        const li = document.createElement("li");
        li.textContent = c.offset + "+" + c.length + "  " + c.what + (c.rows ? "  (rows " + c.rows[0] + "-" + c.rows[1] + ")" : "");
        li.dataset.index = traced.length;
        traced.push({ c, li });
        list.appendChild(li);
      }
      if (trace.error) {
        const li = document.createElement("li");
        li.className = "bad";
        li.textContent = trace.error.offset + "  error: " + trace.error.message;
        list.appendChild(li);
      }
      if (trace.truncated) note.textContent += " (the first commands only)";
    }).catch(() => { note.textContent = "The stream of this job was not kept, so its commands cannot be shown."; });
  }
  list.addEventListener("click", (event) => {
    const li = event.target.closest("li[data-index]");
    if (!li) return;
    const { c } = traced[Number(li.dataset.index)];
    pick([li]);
    markRows(c.rows);
  });
  image.addEventListener("click", (event) => {
    const dots = image.naturalHeight;
    if (!dots) return;
    const row = Math.floor(event.offsetY / image.clientHeight * dots);
    const drew = traced.filter(({ c }) => c.rows && c.rows[0] <= row && row <= c.rows[1]).map(({ li }) => li);
    pick(drew);
    markRows([row, row]);
  });

  // The inks of a separation page, each alone: a button for every plane the page has and one for
  // the page with all its inks; a button switches the picture shown, nothing else.
  const inks = document.getElementById("viewer-inks");
  function showInks(thumb) {
    inks.textContent = "";
    const names = (thumb.dataset.planes || "").split(" ").filter((name) => name);
    inks.hidden = names.length === 0;
    if (!names.length) return;
    const pages = "/jobs/" + thumb.dataset.job + "/pages/" + thumb.dataset.page;
    const choices = [{ label: "all inks", src: thumb.dataset.src }].concat(
      names.map((name, i) => ({ label: name, src: pages + "/planes/" + (i + 1) + ".png" })));
    for (const choice of choices) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = choice.label;
      button.dataset.src = choice.src;
      button.setAttribute("aria-pressed", String(choice.src === thumb.dataset.src));
      inks.appendChild(button);
    }
  }
  inks.addEventListener("click", (event) => {
    const button = event.target.closest("button[data-src]");
    if (!button) return;
    for (const other of inks.querySelectorAll("button")) other.setAttribute("aria-pressed", String(other === button));
    image.src = button.dataset.src;
  });

  jobs.addEventListener("click", (event) => {
    const thumb = event.target.closest(".thumb");
    if (!thumb) return;
    paper = { w: Number(thumb.dataset.widthIn), h: Number(thumb.dataset.heightIn) };
    image.src = thumb.dataset.src;
    showInks(thumb);
    image.alt = thumb.title;
    document.getElementById("viewer-title").textContent = "job " + thumb.dataset.job + ", " + thumb.title;
    viewer.showModal();
    fit();
    loadTrace(thumb.dataset.job, Number(thumb.dataset.page));
  });
  viewer.querySelector(".zoom").addEventListener("click", (event) => {
    const how = event.target.dataset.zoom;
    if (how === "fit") fit();
    else if (how === "paper") { zoom = 1; show(); }
    else if (how === "in") { zoom *= 1.5; show(); }
    else if (how === "out") { zoom /= 1.5; show(); }
  });
  document.getElementById("viewer-close").addEventListener("click", () => viewer.close());
  connect();
})();
)js";

}  // namespace host::tray
