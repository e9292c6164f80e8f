// The log panel: the switch's log as the REST service keeps it, newest
// first, with its priorities in words, and the page's own entries (uploads,
// discards, port changes).
//
// Some entries are the scheduler's own texts, which say "as scheduled" for
// every run and file a reboot under "PoE". The table tells the truth
// beside them: a reboot is shown as one, and an entry that follows within
// seconds a run by hand that manage.cgi logged reads "by hand (task NAME)";
// the stored text is in the cell's title.
"use strict";

import { $, element } from "./dom.js";
import { restPost } from "./api.js";
import { addReader } from "./refresh.js";
import { localText } from "./clock.js";

const PRIORITIES = ["emergency", "alert", "critical", "error", "warning", "notice", "info", "debug"];
const SHOWN = 50;                    // the newest entries (the REST service's own page holds them all)
const HAND_RUN_SECONDS = 10;         // how long after manage.cgi's entry the run's own entries come
const HAND_RUN = /^Task '(.*)' run by hand\b/;
const AS_SCHEDULED = /as scheduled(\.?)$/;

// A log entry of the page's own actions, in the switch's log.
export async function logEntry(priority, text, type) {
  try {
    await restPost("/api/system/settings/log", { Priority: priority, Log: text, Type: type });
  } catch (e) { /* the entry is a note; the action stands without it */ }
}

function priorityText(p) {
  return Number.isInteger(p) && p >= 0 && p < PRIORITIES.length ? PRIORITIES[p] : String(p);
}

// The entries (oldest first) as rows to show: {time, priority, type, text, stored}.
export function logRows(entries) {
  let hand = null;
  return entries.map((e) => {
    const text = String(e.Log === undefined ? "" : e.Log);
    let type = String(e.Type === undefined ? "" : e.Type);
    let shown = text;
    const m = HAND_RUN.exec(text);
    if (m && type === "Schedule") {
      hand = { name: m[1], epoch: e.epoch };
    } else if (hand && AS_SCHEDULED.test(text) && typeof e.epoch === "number" && typeof hand.epoch === "number" &&
               e.epoch - hand.epoch >= 0 && e.epoch - hand.epoch <= HAND_RUN_SECONDS) {
      shown = text.replace(AS_SCHEDULED, "by hand (task " + hand.name + ")$1");
    }
    if (type === "PoE" && /^Reboot device\b/.test(text)) type = "Reboot";
    const time = typeof e.epoch === "number" ? localText(e.epoch, true) : String(e.time || "");
    return { time, priority: priorityText(e.Priority), type, text: shown, stored: text };
  });
}

function renderLog(entries) {
  const body = $("log").tBodies[0];
  body.replaceChildren();
  const rows = Array.isArray(entries) ? logRows(entries).slice(-SHOWN).reverse() : [];
  const labels = ["Time", "Priority", "Type", "Entry"];
  for (const r of rows) {
    const row = document.createElement("tr");
    [r.time, r.priority, r.type, r.text].forEach((v, i) => {
      const td = element("td", v);
      td.dataset.label = labels[i];
      if (i === 3 && r.text !== r.stored) td.title = "Logged as: " + r.stored;
      row.appendChild(td);
    });
    body.appendChild(row);
  }
}

export function startLog() {
  addReader("log", "/api/system/settings/log", (text) => renderLog(JSON.parse(text)));
}
