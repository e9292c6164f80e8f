// The read-only schedule view: each task as a sentence with its MAC list and
// its cron lines folded under it, the PoE state of the ports and the log.
// Everything from the switch is shown with textContent, never as markup.
"use strict";

import { taskSentence } from "./words.js";

const $ = (id) => document.getElementById(id);

async function fetchText(url) {
  const res = await fetch(url, { cache: "no-store" });
  if (!res.ok) throw new Error(url + ": " + res.status);
  return res.text();
}

function element(tag, text, cls) {
  const el = document.createElement(tag);
  if (text !== undefined) el.textContent = text;
  if (cls) el.className = cls;
  return el;
}

// The cron lines of each task, by the name in "Tasktimer exec 'name'".
function cronByTask(table) {
  const byTask = new Map();
  const other = [];
  for (const line of table.split("\n")) {
    if (line.trim() === "" || line.startsWith("#")) continue;
    const m = /Tasktimer exec '([^']*)'/.exec(line) || /Tasktimer exec (\S+)/.exec(line);
    if (m) {
      if (!byTask.has(m[1])) byTask.set(m[1], []);
      byTask.get(m[1]).push(line);
    } else {
      other.push(line);
    }
  }
  return { byTask, other };
}

function cronFold(summary, lines) {
  const fold = element("details", undefined, "cron");
  fold.appendChild(element("summary", summary));
  fold.appendChild(element("pre", lines.join("\n")));
  return fold;
}

function renderTasks(list, table) {
  const box = $("tasks");
  box.replaceChildren();
  const { byTask, other } = cronByTask(table);
  if (list.length === 0) box.appendChild(element("li", "No schedule task is set.", "detail"));
  for (const t of list) {
    const item = element("li");
    item.appendChild(element("span", t.na, "task-name"));
    item.appendChild(element("span", taskSentence(t), "sentence"));
    const macs = String(t.mal || "").split(",").filter((m) => m !== "");
    item.appendChild(element("span", "MAC list: " + (macs.length ? macs.join(", ") : "(empty)"), "detail macs"));
    const lines = byTask.get(t.na) || [];
    item.appendChild(cronFold(lines.length === 1 ? "1 cron line (UTC)" : lines.length + " cron lines (UTC)", lines));
    box.appendChild(item);
  }
  if (other.length) {
    const item = element("li");
    item.appendChild(cronFold("Other cron lines", other));
    box.appendChild(item);
  }
}

function renderPorts(list) {
  const box = $("ports");
  box.replaceChildren();
  for (const p of Array.isArray(list) ? list : []) {
    const on = p.enable === true;
    const cell = element("span", String(p.portNo) + " " + (on ? "on" : "off"), on ? "on" : "off");
    cell.title = "port " + p.portNo + ": PoE power " + (on ? "on" : "off");
    box.appendChild(cell);
  }
}

function renderLog(entries) {
  const body = $("log").tBodies[0];
  body.replaceChildren();
  const list = Array.isArray(entries) ? entries.slice().reverse() : [];
  for (const e of list) {
    const row = document.createElement("tr");
    for (const v of [e.time, e.Priority, e.Type, e.Log]) row.appendChild(element("td", v === undefined ? "" : String(v)));
    body.appendChild(row);
  }
}

export async function refreshSchedule() {
  const problems = [];
  const part = async (what, fn) => {
    try { await fn(); } catch (e) { problems.push(what); }
  };
  let list = null;
  let table = "";
  await Promise.all([
    part("tasks", async () => { list = JSON.parse(await fetchText("/cgi-bin/schedule.cgi?list")).schedule_list; }),
    part("cron table", async () => { table = await fetchText("/cgi-bin/schedule.cgi?cron"); }),
    part("Tasktimer show", async () => { $("tasks-raw").textContent = await fetchText("/cgi-bin/schedule.cgi?tasks"); }),
    part("device script calls", async () => { $("calls").textContent = await fetchText("/cgi-bin/schedule.cgi?calls"); }),
    part("port states", async () => renderPorts(JSON.parse(await fetchText("/api/ports/poe")))),
    part("log", async () => renderLog(JSON.parse(await fetchText("/api/system/settings/log")))),
  ]);
  $("crontab").textContent = table;
  if (Array.isArray(list)) renderTasks(list, table);
  $("schedule-state").textContent = problems.length
    ? "Could not read: " + problems.join(", ") + "."
    : "Updated " + new Date().toLocaleTimeString() + ".";
}
