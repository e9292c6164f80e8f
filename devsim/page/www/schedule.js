// The schedule, the ports and the log. Each task as a sentence with its
// next run, its last result and its cron lines folded under it, and buttons
// to change, enable or disable, run now or delete it; a form to add or
// change a task (through manage.cgi, which calls Tasktimer); the PoE power
// of the ports, switched per port, and the restart (through the REST
// service); the log with its priorities in words.
// Everything from the switch is shown with textContent, never as markup.
"use strict";

import { ACTIONS, DAYS, MONTHS, PORTS, actionOf, periodOf, portArguments, portRanges, portsOfTask, taskSentence,
  whenOf } from "./words.js";
import { fromNowText, localText, switchNow, zoneText } from "./clock.js";

const $ = (id) => document.getElementById(id);
const MANAGE = "/cgi-bin/manage.cgi";
const PRIORITIES = ["emergency", "alert", "critical", "error", "warning", "notice", "info", "debug"];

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

function button(text, onClick, cls) {
  const b = element("button", text, cls);
  b.type = "button";
  b.addEventListener("click", onClick);
  return b;
}

function show(el, text, kind) {
  el.textContent = text;
  el.className = "state" + (kind ? " " + kind : "");
}

// A log entry of the page's own actions, in the switch's log.
export async function logEntry(priority, text, type) {
  try {
    await fetch("/api/system/settings/log", {
      method: "POST", headers: { "Content-Type": "application/json", "X-Requested-With": "manage" },
      body: JSON.stringify({ Priority: priority, Log: text, Type: type }),
    });
  } catch (e) { /* the entry is a note; the action stands without it */ }
}

// ---- next run, from the task's cron lines (UTC) ----------------------------

function cronField(text, min, max) {
  if (text === "*") return null;
  const set = new Set();
  for (const part of text.split(",")) {
    const m = /^(\d+)(?:-(\d+))?$/.exec(part);
    if (!m) return undefined;
    const a = Number(m[1]);
    const b = m[2] === undefined ? a : Number(m[2]);
    for (let v = a; v <= b && v <= max; v++) if (v >= min) set.add(v);
  }
  return set;
}

// The first time after `now` (seconds, UTC) at which one of the lines fires.
export function nextRun(lines, now) {
  let best = null;
  for (const line of lines) {
    const f = line.trim().split(/\s+/);
    if (f.length < 6) continue;
    const [mins, hours, doms, mons, dows] = [cronField(f[0], 0, 59), cronField(f[1], 0, 23),
      cronField(f[2], 1, 31), cronField(f[3], 1, 12), cronField(f[4], 0, 7)];
    if ([mins, hours, doms, mons, dows].includes(undefined)) continue;
    const start = Math.floor(now / 60) * 60 + 60;
    const day0 = Math.floor(start / 86400) * 86400;
    for (let d = 0; d < 400 && (best === null || day0 + d * 86400 < best); d++) {
      const date = new Date((day0 + d * 86400) * 1000);
      const dow = date.getUTCDay();
      const domOk = !doms || doms.has(date.getUTCDate());
      const dowOk = !dows || dows.has(dow) || (dow === 0 && dows.has(7));
      const dayOk = doms && dows ? domOk || dowOk : domOk && dowOk;
      if (!dayOk || (mons && !mons.has(date.getUTCMonth() + 1))) continue;
      for (let h = 0; h < 24; h++) {
        if (hours && !hours.has(h)) continue;
        for (let m = 0; m < 60; m++) {
          if (mins && !mins.has(m)) continue;
          const t = day0 + d * 86400 + h * 3600 + m * 60;
          if (t >= start && (best === null || t < best)) best = t;
        }
      }
      if (best !== null) break;
    }
  }
  return best;
}

// ---- tasks -----------------------------------------------------------------

const sched = {
  list: [],           // Tasktimer's export
  table: "",          // the cron table
  cronRuns: new Map(),// name -> seconds of its last run by cron
  busy: false,
};

// Results of "Run now" of this browser, by task name.
function runResults() {
  try { return JSON.parse(sessionStorage.getItem("taskRuns") || "{}"); } catch (e) { return {}; }
}

function cronByTask(table) {
  const byTask = new Map();
  const other = [];
  for (const line of table.split("\n")) {
    if (line.trim() === "" || line.startsWith("#")) continue;
    const m = /Tasktimer exec '((?:[^']|'\\'')*)'/.exec(line) || /Tasktimer exec (\S+)/.exec(line);
    if (m) {
      const name = m[1].replace(/'\\''/g, "'");
      if (!byTask.has(name)) byTask.set(name, []);
      byTask.get(name).push(line);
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

function lastResultText(t) {
  const own = runResults()[t.na];
  const cron = sched.cronRuns.get(t.na);
  const parts = [];
  if (cron && (!own || cron > own.at)) parts.push("Last run: " + localText(cron) + " by the schedule.");
  else if (own) parts.push("Last run: " + localText(own.at) + " by hand, " + (own.ok ? "done" : "failed") +
    (own.text ? " (" + own.text + ")" : "") + ".");
  else parts.push("Not run since the switch started.");
  return parts.join(" ");
}

function renderTasks() {
  const box = $("tasks");
  box.replaceChildren();
  const { byTask, other } = cronByTask(sched.table);
  if (sched.list.length === 0) box.appendChild(element("li", "No schedule task is set.", "detail"));
  for (const t of sched.list) {
    const item = element("li");
    item.dataset.task = t.na;
    item.appendChild(element("span", t.na, "task-name"));
    item.appendChild(element("span", taskSentence(t), "sentence"));
    const lines = byTask.get(t.na) || [];
    const next = t.en !== 0 ? nextRun(lines, switchNow()) : null;
    item.appendChild(element("span", t.en === 0 ? "Next run: none (disabled)."
      : next === null ? "Next run: none." : "Next run: " + localText(next) + " (" + fromNowText(next) + ").",
    "detail next-run"));
    item.appendChild(element("span", lastResultText(t), "detail last-run"));
    const macs = String(t.mal || "").split(",").filter((m) => m !== "");
    item.appendChild(element("span", "MAC list: " + (macs.length ? macs.join(", ") : "(empty)"), "detail macs"));
    const actions = element("span", undefined, "task-actions");
    actions.append(
      button("Change…", () => openTaskForm(t), "task-edit"),
      button(t.en === 0 ? "Enable" : "Disable", () => setEnabled(t, t.en === 0 ? 1 : 0), "task-toggle"),
      button("Run now", () => runNow(t), "task-run"),
      button("Delete…", () => deleteTask(t), "task-delete"));
    actions.querySelectorAll("button").forEach((b) => { b.disabled = sched.busy; });
    item.appendChild(actions);
    item.appendChild(cronFold(lines.length === 1 ? "1 cron line (UTC)" : lines.length + " cron lines (UTC)", lines));
    box.appendChild(item);
  }
  if (other.length) {
    const item = element("li");
    item.appendChild(cronFold("Other cron lines", other));
    box.appendChild(item);
  }
}

async function manage(fields) {
  const res = await fetch(MANAGE, {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded", "X-Requested-With": "manage" },
    body: new URLSearchParams(fields).toString(),
  });
  let answer = null;
  try { answer = JSON.parse(await res.text()); } catch (e) { /* below */ }
  if (!answer || typeof answer.ok !== "boolean") return { ok: false, message: "The switch answered " + res.status + "." };
  return answer;
}

// Runs one change; its result replaces the last one.
async function change(fields, doneText) {
  sched.busy = true;
  show($("task-result"), "Working …", "busy");
  renderTasks();
  let answer;
  try {
    answer = await manage(fields);
  } catch (e) {
    answer = { ok: false, message: "The switch could not be reached." };
  }
  sched.busy = false;
  // The list is read again first: the result shows beside what it changed.
  await refreshSchedule();
  show($("task-result"), answer.ok ? doneText : answer.message, answer.ok ? "ok" : "error");
  return answer;
}

function taskFields(t) {
  return { name: t.na, enable: String(t.en === 0 ? 0 : 1), action: String(t.ac), macs: t.mal || "",
    status: t.st, mask: t.st_m, period: t.pi };
}

function setEnabled(t, en) {
  return change(Object.assign(taskFields(t), { cmd: "mod", original: t.na, enable: String(en) }),
    "Task " + t.na + (en ? " enabled." : " disabled."));
}

async function runNow(t) {
  const answer = await change({ cmd: "run", name: t.na }, "Task " + t.na + " ran.");
  const runs = runResults();
  runs[t.na] = { at: switchNow(), ok: answer.ok, text: answer.ok ? "" : answer.message };
  sessionStorage.setItem("taskRuns", JSON.stringify(runs));
  renderTasks();
}

function deleteTask(t) {
  if (!window.confirm("Delete the task " + t.na + "?\n" + taskSentence(t))) return null;
  return change({ cmd: "del", name: t.na }, "Task " + t.na + " deleted.");
}

// ---- the task form ---------------------------------------------------------

let editing = null;   // the task being changed, null for a new one

function checkboxes(box, names, prefix) {
  box.replaceChildren();
  names.forEach((name, i) => {
    const label = element("label");
    const input = document.createElement("input");
    input.type = "checkbox";
    input.value = String(i);
    input.name = prefix;
    label.append(input, " " + name);
    box.appendChild(label);
  });
}

function checked(name) {
  return [...document.querySelectorAll(`input[name="${name}"]:checked`)].map((i) => Number(i.value));
}

function setChecked(name, values) {
  document.querySelectorAll(`input[name="${name}"]`).forEach((i) => { i.checked = values.includes(Number(i.value)); });
}

function buildForm() {
  const action = $("task-action");
  for (const a of ACTIONS) {
    const o = element("option", a.label);
    o.value = String(a.code);
    action.appendChild(o);
  }
  const ports = Array.from({ length: PORTS }, (_, i) => String(i + 1));
  checkboxes($("task-ports"), ports, "task-port");
  document.querySelectorAll('input[name="task-port"]').forEach((i) => { i.value = String(Number(i.value) + 1); });
  checkboxes($("task-weekly"), DAYS, "task-weekday");
  checkboxes($("task-months"), MONTHS, "task-month");
  for (let h = 0; h < 24; h++) {
    const o = element("option", String(h).padStart(2, "0"));
    o.value = String(h);
    $("task-hour").appendChild(o);
  }
  for (let m = 0; m < 60; m++) {
    const o = element("option", String(m).padStart(2, "0"));
    o.value = String(m);
    $("task-minute").appendChild(o);
  }
  for (let d = 1; d <= 31; d++) {
    const o = element("option", String(d));
    o.value = String(d);
    $("task-day").appendChild(o);
  }
  $("task-action").addEventListener("change", formChanged);
  document.querySelectorAll('input[name="task-kind"]').forEach((r) => r.addEventListener("change", formChanged));
  $("task-form").addEventListener("input", formChanged);
  $("task-ports-all").addEventListener("click", () => { setChecked("task-port", ports.map(Number)); formChanged(); });
  $("task-ports-none").addEventListener("click", () => { setChecked("task-port", []); formChanged(); });
  $("task-cancel").addEventListener("click", () => $("task-dialog").close());
  $("task-form").addEventListener("submit", saveTask);
}

// The form's values as Tasktimer's arguments, or {problem}.
function formTask() {
  const name = $("task-name").value;
  const code = Number($("task-action").value);
  const ports = checked("task-port");
  const kind = Number(document.querySelector('input[name="task-kind"]:checked').value);
  const when = { kind, hour: Number($("task-hour").value), minute: Number($("task-minute").value),
    days: checked("task-weekday"), day: Number($("task-day").value), months: checked("task-month") };
  let problem = null;
  if (name.length === 0) problem = "Give the task a name.";
  else if (name.length > 31) problem = "The name is longer than 31 characters.";
  else if (/[^\x20-\x7e]/.test(name)) problem = "The name may hold printable ASCII characters only (no line breaks, tabs or accents).";
  else if (name.startsWith("-")) problem = "The name must not begin with \"-\".";
  if (!problem && sched.list.some((t) => t.na === name && (!editing || editing.na !== name))) {
    problem = "A task named " + name + " exists already.";
  }
  if (!problem && actionOf(code).ports && ports.length === 0) problem = "Choose at least one port.";
  if (!problem && kind === 1 && when.days.length === 0) problem = "Choose at least one week day.";
  if (!problem && kind === 2 && when.months.length === 0) problem = "Choose at least one month.";
  const macs = $("task-macs").value.trim().replace(/\s*,\s*/g, ",");
  if (!problem && macs !== "" && !/^([0-9a-f]{2}(:[0-9a-f]{2}){5})(,[0-9a-f]{2}(:[0-9a-f]{2}){5}){0,49}$/i.test(macs)) {
    problem = "The MAC list must be addresses like 00:11:22:33:44:55 joined by commas.";
  }
  if (problem) return { problem };
  const words = portArguments(code, ports);
  return { task: { na: name, en: $("task-enabled").checked ? 1 : 0, ac: code, mal: macs, st: words.status,
    st_m: words.mask, pi: periodOf(when) } };
}

function formChanged() {
  const code = Number($("task-action").value);
  $("task-ports-box").hidden = !actionOf(code).ports;
  const kind = Number(document.querySelector('input[name="task-kind"]:checked').value);
  $("task-weekly").hidden = kind !== 1;
  $("task-monthly").hidden = kind !== 2;
  const r = formTask();
  $("task-summary").textContent = r.task ? "The switch will do: " + taskSentence(r.task) + "." : "";
  $("task-problem").textContent = "";
}

function openTaskForm(t) {
  editing = t || null;
  $("task-title").textContent = t ? "Change the task " + t.na : "Add a task";
  $("task-name").value = t ? t.na : "";
  $("task-action").value = String(t ? t.ac : 6);
  if (t && !actionOf(t.ac)) $("task-action").value = "6";
  setChecked("task-port", t ? portsOfTask(t) : []);
  const when = (t && whenOf(t.pi)) || { hour: 22, minute: 0, kind: 1, days: [1, 2, 3, 4, 5], day: 1, months: [] };
  $("task-hour").value = String(when.hour);
  $("task-minute").value = String(when.minute);
  document.querySelector(`input[name="task-kind"][value="${when.kind}"]`).checked = true;
  setChecked("task-weekday", when.days);
  setChecked("task-month", when.kind === 2 ? when.months : [...Array(12).keys()]);
  $("task-day").value = String(when.day || 1);
  $("task-enabled").checked = t ? t.en !== 0 : true;
  $("task-macs").value = t ? String(t.mal || "") : "";
  formChanged();
  $("task-dialog").showModal();
  $("task-name").focus();
}

async function saveTask(ev) {
  ev.preventDefault();
  const r = formTask();
  if (r.problem) {
    $("task-problem").textContent = r.problem;
    return;
  }
  $("task-dialog").close();
  const fields = Object.assign(taskFields(r.task), editing ? { cmd: "mod", original: editing.na } : { cmd: "add" });
  await change(fields, "Task " + r.task.na + (editing ? " changed." : " added."));
}

// ---- ports -----------------------------------------------------------------

const chosen = new Set();
let portStates = [];

function renderPorts(list) {
  portStates = Array.isArray(list) ? list : [];
  const box = $("ports");
  box.replaceChildren();
  for (const p of portStates) {
    const on = p.enable === true;
    const cell = element("button", String(p.portNo) + " " + (on ? "on" : "off"), on ? "on" : "off");
    cell.type = "button";
    cell.dataset.port = String(p.portNo);
    cell.setAttribute("aria-pressed", chosen.has(p.portNo) ? "true" : "false");
    cell.title = "port " + p.portNo + ": PoE power " + (on ? "on" : "off");
    cell.addEventListener("click", () => {
      if (chosen.has(p.portNo)) chosen.delete(p.portNo); else chosen.add(p.portNo);
      renderPorts(portStates);
    });
    box.appendChild(cell);
  }
  const list2 = [...chosen].sort((a, b) => a - b);
  $("ports-chosen").textContent = list2.length ? "Chosen: " + (list2.length === 1 ? "port " : "ports ") + portRanges(list2)
    : "No port chosen.";
  for (const id of ["ports-on", "ports-off", "ports-reset", "ports-clear"]) $(id).disabled = list2.length === 0;
}

async function patchPorts(ports, enable) {
  const res = await fetch("/api/ports/poe", {
    method: "PATCH", headers: { "Content-Type": "application/json", "X-Requested-With": "manage" },
    body: JSON.stringify(ports.map((p) => ({ portNo: p, enable }))),
  });
  if (!res.ok) throw new Error("status " + res.status);
}

async function switchPorts(what) {
  const ports = [...chosen].sort((a, b) => a - b);
  if (!ports.length) return;
  const text = (ports.length === 1 ? "Port " : "Ports ") + portRanges(ports);
  show($("ports-result"), text + ": switching …", "busy");
  try {
    if (what === "reset") {
      await patchPorts(ports, false);
      await new Promise((r) => setTimeout(r, 2000));
      await patchPorts(ports, true);
    } else {
      await patchPorts(ports, what === "on");
    }
    const words = { on: "power on", off: "power off", reset: "power reset" }[what];
    await logEntry(5, text + " " + words + " from the management page.", "PoE");
    show($("ports-result"), text + ": " + words + " done.", "ok");
  } catch (e) {
    show($("ports-result"), text + ": the switch did not take the change (" + e.message + ").", "error");
  }
  await refreshSchedule();
}

// ---- restart ---------------------------------------------------------------

let onReboot = () => {};
export function whenRebooted(fn) { onReboot = fn; }

async function reboot() {
  $("reboot-confirm").close();
  show($("reboot-state"), "Asking the switch to restart …", "busy");
  try {
    const res = await fetch("/api/system/reboot", {
      method: "POST", headers: { "Content-Type": "application/json", "X-Requested-With": "manage" }, body: JSON.stringify({ factoryReset: false }),
    });
    if (!res.ok) throw new Error("status " + res.status);
    show($("reboot-state"), "The switch is restarting. Waiting for it to answer again …", "busy");
    onReboot();
  } catch (e) {
    show($("reboot-state"), "The switch did not take the restart (" + e.message + ").", "error");
  }
}

export function rebootAnswered() {
  if (/restarting/.test($("reboot-state").textContent)) {
    show($("reboot-state"), "The switch restarted and answers again.", "ok");
  }
}

// ---- log -------------------------------------------------------------------

function priorityText(p) {
  return Number.isInteger(p) && p >= 0 && p < PRIORITIES.length ? PRIORITIES[p] : String(p);
}

function renderLog(entries) {
  const body = $("log").tBodies[0];
  body.replaceChildren();
  // The newest 50, newest first (the REST service's own page holds them all).
  const list = Array.isArray(entries) ? entries.slice(-50).reverse() : [];
  for (const e of list) {
    const row = document.createElement("tr");
    const time = typeof e.epoch === "number" ? localText(e.epoch, true) : String(e.time || "");
    const cells = [time, priorityText(e.Priority), e.Type, e.Log];
    const labels = ["Time", "Priority", "Type", "Entry"];
    cells.forEach((v, i) => {
      const td = element("td", v === undefined ? "" : String(v));
      td.dataset.label = labels[i];
      row.appendChild(td);
    });
    body.appendChild(row);
  }
}

// crond's log lines name each task it started: the last time per task.
function cronRunsOf(text) {
  const runs = new Map();
  for (const line of text.split("\n")) {
    const m = /^(\d+) (.*)$/.exec(line);
    if (m) runs.set(m[2], Number(m[1]));
  }
  return runs;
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
    // What is folded away is read only while it is open: the page keeps
    // the browser's few connections to the switch free for its polls.
    part("Tasktimer show", async () => {
      if ($("tasks-raw").closest("details").open) $("tasks-raw").textContent = await fetchText("/cgi-bin/schedule.cgi?tasks");
    }),
    part("device script calls", async () => {
      if ($("calls").closest("details").open) $("calls").textContent = await fetchText("/cgi-bin/schedule.cgi?calls");
    }),
    part("runs", async () => { sched.cronRuns = cronRunsOf(await fetchText("/cgi-bin/schedule.cgi?runs")); }),
    part("port states", async () => renderPorts(JSON.parse(await fetchText("/api/ports/poe")))),
    part("log", async () => renderLog(JSON.parse(await fetchText("/api/system/settings/log")))),
  ]);
  $("crontab").textContent = table;
  sched.table = table;
  if (Array.isArray(list)) sched.list = list;
  renderTasks();
  $("schedule-clock").textContent = "Times are the switch's local time (" + zoneText() + "); its clock reads " +
    localText(switchNow()) + ".";
  $("schedule-state").textContent = problems.length
    ? "Could not read: " + problems.join(", ") + "."
    : "Updated " + localText(switchNow(), true) + ".";
}

// A folded view is read when it is opened.
for (const id of ["tasks-raw", "calls"]) {
  $(id).closest("details").addEventListener("toggle", (ev) => { if (ev.target.open) refreshSchedule(); });
}
buildForm();
$("task-add").addEventListener("click", () => openTaskForm(null));
$("ports-on").addEventListener("click", () => switchPorts("on"));
$("ports-off").addEventListener("click", () => switchPorts("off"));
$("ports-reset").addEventListener("click", () => switchPorts("reset"));
$("ports-clear").addEventListener("click", () => { chosen.clear(); renderPorts(portStates); });
$("reboot").addEventListener("click", () => $("reboot-confirm").showModal());
$("reboot-cancel").addEventListener("click", () => $("reboot-confirm").close());
$("reboot-continue").addEventListener("click", reboot);
