// The form that adds or changes a schedule task: name, action, ports, time,
// week days or a day of chosen months, enabled, MAC list. What Tasktimer
// would store differently from what was asked (a name cut to 31
// characters, a day that none of the chosen months has) is refused here
// with a message; manage.cgi refuses it too.
"use strict";

import { $, element } from "./dom.js";
import { ACTIONS, DAYS, MONTHS, PORTS, actionOf, periodOf, portArguments, portsOfTask, taskSentence,
  whenOf } from "./words.js";
import { change, sched, setTaskEditor, taskFields } from "./schedule.js";

const NAME_LIMIT = 31;   // the longest name the task record holds
// The longest month of each: February has its 29th in leap years.
const MONTH_DAYS = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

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

function options(select, from, to, label) {
  for (let v = from; v <= to; v++) {
    const o = element("option", label(v));
    o.value = String(v);
    select.appendChild(o);
  }
}

function nameProblem(name) {
  if (name.length === 0) return "Give the task a name.";
  if (name.length > NAME_LIMIT) return "The name is " + name.length + " characters long; the switch keeps names of up to " + NAME_LIMIT + ".";
  if (/[^\x20-\x7e]/.test(name)) return "The name may hold printable ASCII characters only (no line breaks, tabs or accents).";
  if (name.startsWith("-")) return "The name must not begin with \"-\".";
  if (sched.list.some((t) => t.na === name && (!editing || editing.na !== name))) return "A task named " + name + " exists already.";
  return null;
}

function dayProblem(day, months) {
  if (months.some((m) => day <= MONTH_DAYS[m])) return null;
  const names = months.map((m) => MONTHS[m]);
  return "Day " + day + " is in none of the chosen months (" + names.join(", ") + "): the task would never run. " +
    "Choose an earlier day or another month.";
}

// The form's values as Tasktimer's arguments, or {problem}.
function formTask() {
  const name = $("task-name").value;
  const code = Number($("task-action").value);
  const ports = checked("task-port");
  const kind = Number(document.querySelector('input[name="task-kind"]:checked').value);
  const when = { kind, hour: Number($("task-hour").value), minute: Number($("task-minute").value),
    days: checked("task-weekday"), day: Number($("task-day").value), months: checked("task-month") };
  let problem = nameProblem(name);
  if (!problem && actionOf(code).ports && ports.length === 0) problem = "Choose at least one port.";
  if (!problem && kind === 1 && when.days.length === 0) problem = "Choose at least one week day.";
  if (!problem && kind === 2 && when.months.length === 0) problem = "Choose at least one month.";
  if (!problem && kind === 2) problem = dayProblem(when.day, when.months);
  const macs = $("task-macs").value.trim().replace(/\s*,\s*/g, ",");
  if (!problem && macs !== "" && !/^([0-9a-f]{2}(:[0-9a-f]{2}){5})(,[0-9a-f]{2}(:[0-9a-f]{2}){5}){0,49}$/i.test(macs)) {
    problem = "The MAC list must be addresses like 00:11:22:33:44:55 joined by commas.";
  }
  if (problem) return { problem };
  const words = portArguments(code, ports);
  return { task: { na: name, en: $("task-enabled").checked ? 1 : 0, ac: code, mal: macs, st: words.status,
    st_m: words.mask, pi: periodOf(when) } };
}

// A name too long or a day no chosen month has is said while the form is
// filled in; the other problems when it is saved.
function formChanged() {
  const code = Number($("task-action").value);
  $("task-ports-box").hidden = !actionOf(code).ports;
  const kind = Number(document.querySelector('input[name="task-kind"]:checked').value);
  $("task-weekly").hidden = kind !== 1;
  $("task-monthly").hidden = kind !== 2;
  const r = formTask();
  $("task-summary").textContent = r.task ? "The switch will do: " + taskSentence(r.task) + "." : "";
  const early = r.problem && ($("task-name").value.length > NAME_LIMIT || /^Day \d+ is in none/.test(r.problem));
  $("task-problem").textContent = early ? r.problem : "";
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

export function startTaskForm() {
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
  options($("task-hour"), 0, 23, (h) => String(h).padStart(2, "0"));
  options($("task-minute"), 0, 59, (m) => String(m).padStart(2, "0"));
  options($("task-day"), 1, 31, String);
  $("task-action").addEventListener("change", formChanged);
  document.querySelectorAll('input[name="task-kind"]').forEach((r) => r.addEventListener("change", formChanged));
  $("task-form").addEventListener("input", formChanged);
  $("task-ports-all").addEventListener("click", () => { setChecked("task-port", ports.map(Number)); formChanged(); });
  $("task-ports-none").addEventListener("click", () => { setChecked("task-port", []); formChanged(); });
  $("task-cancel").addEventListener("click", () => $("task-dialog").close());
  $("task-form").addEventListener("submit", saveTask);
  setTaskEditor(openTaskForm);
}
