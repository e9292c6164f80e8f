// The schedule panel: each task as a sentence with its next run, its last
// run (by the schedule or by hand) and its cron lines folded under it, and
// buttons to change, enable or disable, run now or delete it. Changes go
// through manage.cgi, which calls Tasktimer and logs them.
"use strict";

import { $, button, element, show } from "./dom.js";
import { manage } from "./api.js";
import { localText, switchNow, zoneText, fromNowText } from "./clock.js";
import { cronByTask, cronRunsOf, nextRun } from "./cron.js";
import { addReader, onRefreshed, refresh } from "./refresh.js";
import { askRestart, restartStarted } from "./ports.js";
import { taskSentence } from "./words.js";

// The task form (task_form.js) registers itself here.
let openTaskForm = () => {};
export function setTaskEditor(fn) { openTaskForm = fn; }

export const sched = {
  list: [],           // Tasktimer's export
  table: null,        // the cron table; null until it was read once
  tableRead: false,   // the last reading of the table succeeded
  cronRuns: new Map(),// name -> seconds of its last run by cron
  busy: false,
};

// Results of "Run now" of this browser, by task name.
function runResults() {
  try { return JSON.parse(sessionStorage.getItem("taskRuns") || "{}"); } catch (e) { return {}; }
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
  if (cron && (!own || cron > own.at)) return "Last run: " + localText(cron) + " by the schedule.";
  if (own) {
    return "Last run: " + localText(own.at) + " by hand, " + (own.ok ? "done" : "failed") +
      (own.text ? " (" + own.text + ")" : "") + ".";
  }
  return "Not run since the switch started.";
}

// While the cron table cannot be read (a restart), an enabled task's next
// run is not known: it is not "none".
function nextRunText(t, lines) {
  if (t.en === 0) return "Next run: none (disabled).";
  if (sched.table === null) return "Next run: not known yet (the cron table was not read).";
  const next = nextRun(lines, switchNow());
  const stale = sched.tableRead ? "" : " (from the cron table as last read)";
  if (next === null) return "Next run: none" + stale + ".";
  return "Next run: " + localText(next) + " (" + fromNowText(next) + ")" + stale + ".";
}

export function renderTasks() {
  const box = $("tasks");
  box.replaceChildren();
  const { byTask, other } = cronByTask(sched.table || "");
  if (sched.list.length === 0) box.appendChild(element("li", "No schedule task is set.", "detail"));
  for (const t of sched.list) {
    const item = element("li");
    item.dataset.task = t.na;
    item.appendChild(element("span", t.na, "task-name"));
    item.appendChild(element("span", taskSentence(t), "sentence"));
    const lines = byTask.get(t.na) || [];
    item.appendChild(element("span", nextRunText(t, lines), "detail next-run"));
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
    const folded = sched.table === null ? "cron lines not read yet"
      : lines.length === 1 ? "1 cron line (UTC)" : lines.length + " cron lines (UTC)";
    item.appendChild(cronFold(folded, lines));
    box.appendChild(item);
  }
  if (other.length) {
    const item = element("li");
    item.appendChild(cronFold("Other cron lines", other));
    box.appendChild(item);
  }
}

// Runs one change; its result replaces the last one.
export async function change(fields, doneText) {
  sched.busy = true;
  show($("task-result"), "Working …", "busy");
  renderTasks();
  let answer;
  try {
    answer = await manage(fields);
  } catch (e) {
    answer = { ok: false, message: "The switch could not be reached.", unreached: true };
  }
  sched.busy = false;
  // The list is read again first: the result shows beside what it changed.
  await refresh();
  show($("task-result"), answer.ok ? doneText : answer.message, answer.ok ? "ok" : "error");
  return answer;
}

export function taskFields(t) {
  return { name: t.na, enable: String(t.en === 0 ? 0 : 1), action: String(t.ac), macs: t.mal || "",
    status: t.st, mask: t.st_m, period: t.pi };
}

function setEnabled(t, en) {
  return change(Object.assign(taskFields(t), { cmd: "mod", original: t.na, enable: String(en) }),
    "Task " + t.na + (en ? " enabled." : " disabled."));
}

async function runTask(t) {
  const answer = await change({ cmd: "run", name: t.na }, "Task " + t.na + " ran.");
  const runs = runResults();
  runs[t.na] = { at: switchNow(), ok: answer.ok, text: answer.ok ? "" : answer.message };
  sessionStorage.setItem("taskRuns", JSON.stringify(runs));
  renderTasks();
  return answer;
}

// A reboot task restarts the switch: run by hand, it asks first, as the
// restart button does, and the page then follows the restart.
function runNow(t) {
  if (t.ac !== 7) return runTask(t);
  askRestart(async () => {
    // The answer may be lost when the restart comes first.
    const answer = await runTask(t);
    if (answer.ok || answer.unreached) restartStarted();
  }, "Run the task " + t.na + " and restart the switch?");
  return null;
}

function deleteTask(t) {
  if (!window.confirm("Delete the task " + t.na + "?\n" + taskSentence(t))) return null;
  return change({ cmd: "del", name: t.na }, "Task " + t.na + " deleted.");
}

function refreshed(problems) {
  renderTasks();
  $("schedule-clock").textContent = "Times are the switch's local time (" + zoneText() + "); its clock reads " +
    localText(switchNow()) + ".";
  $("schedule-state").textContent = problems.length
    ? "Could not read: " + problems.join(", ") + "."
    : "Updated " + localText(switchNow(), true) + ".";
}

// What is folded away is read only while it is open: the page keeps the
// browser's few connections to the switch free for its polls.
const isOpen = (id) => () => $(id).closest("details").open;

export function startSchedule() {
  addReader("tasks", "/cgi-bin/schedule.cgi?list", (text) => {
    const list = JSON.parse(text).schedule_list;
    if (Array.isArray(list)) sched.list = list;
  });
  addReader("cron table", "/cgi-bin/schedule.cgi?cron", (text) => {
    sched.table = text;
    sched.tableRead = true;
    $("crontab").textContent = text;
  });
  addReader("Tasktimer show", "/cgi-bin/schedule.cgi?tasks", (text) => { $("tasks-raw").textContent = text; },
    isOpen("tasks-raw"));
  addReader("device script calls", "/cgi-bin/schedule.cgi?calls", (text) => { $("calls").textContent = text; },
    isOpen("calls"));
  addReader("runs", "/cgi-bin/schedule.cgi?runs", (text) => { sched.cronRuns = cronRunsOf(text); });
  onRefreshed((problems) => {
    if (problems.includes("cron table")) sched.tableRead = false;
    refreshed(problems);
  });
  // A folded view is read when it is opened.
  for (const id of ["tasks-raw", "calls"]) {
    $(id).closest("details").addEventListener("toggle", (ev) => { if (ev.target.open) refresh(); });
  }
  $("schedule-refresh").addEventListener("click", refresh);
  $("task-add").addEventListener("click", () => openTaskForm(null));
}
