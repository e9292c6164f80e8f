// Schedule tasks in words: the action codes, port words and period texts of
// Tasktimer read as one sentence, e.g. "Ports 1–4: power reset, daily 11:00
// local time".
"use strict";

export const PORTS = 52;
const DAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
const MONTHS = ["January", "February", "March", "April", "May", "June", "July",
  "August", "September", "October", "November", "December"];

// Port words "w0,w1" (hexadecimal): bit i of word w is port 32·w + i + 1.
export function portsOf(words) {
  const ports = [];
  String(words || "").split(",").slice(0, 2).forEach((word, w) => {
    if (!/^\s*(0x)?[0-9a-f]+\s*$/i.test(word)) return;
    const value = parseInt(word, 16) >>> 0;
    for (let i = 0; i < 32; i++) {
      const port = 32 * w + i + 1;
      if (port <= PORTS && (value >>> i) & 1) ports.push(port);
    }
  });
  return ports;
}

// 1, 2, 3, 5 -> "1–3, 5"
export function portRanges(ports) {
  const parts = [];
  for (let i = 0; i < ports.length;) {
    let j = i;
    while (j + 1 < ports.length && ports[j + 1] === ports[j] + 1) j++;
    parts.push(j > i ? ports[i] + "–" + ports[j] : String(ports[i]));
    i = j + 1;
  }
  return parts.join(", ");
}

export function portsText(ports) {
  if (ports.length === 0) return "No port";
  if (ports.length === PORTS) return "All ports (1–" + PORTS + ")";
  return (ports.length === 1 ? "Port " : "Ports ") + portRanges(ports);
}

function bitsOf(hex, count) {
  if (!/^(0x)?[0-9a-f]+$/i.test(hex)) return [];
  const value = parseInt(hex, 16);
  const set = [];
  for (let i = 0; i < count; i++) if (Math.floor(value / 2 ** i) % 2 === 1) set.push(i);
  return set;
}

function listText(names) {
  if (names.length <= 1) return names.join("");
  return names.slice(0, -1).join(", ") + " and " + names[names.length - 1];
}

function weekDaysText(days) {
  if (days.length === 7) return "daily";
  if (days.join() === "1,2,3,4,5") return "Monday to Friday";
  if (days.join() === "0,6") return "on Saturday and Sunday";
  return "on " + listText(days.map((d) => DAYS[d]));
}

// "min:hour:day:kind:bits", local time: kind 1 weekly (bit 0 Sunday), 2
// monthly (bit 0 January, on the day given).
export function periodText(period) {
  const p = String(period || "").split(":");
  if (p.length !== 5 || !p.slice(0, 4).every((x) => /^\d+$/.test(x))) {
    return "at an unreadable time (" + period + ")";
  }
  const [min, hour, day, kind] = p.slice(0, 4).map(Number);
  if (min > 59 || hour > 23) return "at an impossible time (" + period + ")";
  const time = String(hour).padStart(2, "0") + ":" + String(min).padStart(2, "0") + " local time";
  if (kind === 1) {
    const days = bitsOf(p[4], 7);
    return days.length ? weekDaysText(days) + " " + time : "never (no week day chosen)";
  }
  if (kind === 2) {
    const months = bitsOf(p[4], 12);
    if (!months.length) return "never (no month chosen)";
    const which = months.length === 12 ? "every month" : listText(months.map((m) => MONTHS[m]));
    return "on day " + day + " of " + which + ", " + time;
  }
  return "never (schedule kind " + kind + " has no fire time)";
}

// The whole sentence of one task of Tasktimer's export ({na, en, ac, mal, st, st_m, pi}).
export function taskSentence(t) {
  const mask = portsOf(t.st_m);
  const status = portsOf(t.st);
  const when = periodText(t.pi);
  let what;
  switch (t.ac) {
    case 3: {
      const on = mask.filter((p) => status.includes(p));
      const off = mask.filter((p) => !status.includes(p));
      const parts = [];
      if (on.length) parts.push("on for " + portRanges(on));
      if (off.length) parts.push("off for " + portRanges(off));
      what = portsText(mask) + ": power set" + (parts.length ? " (" + parts.join(", ") + ")" : "");
      break;
    }
    case 4: what = portsText(mask) + ": power reset"; break;
    case 5: what = portsText(mask) + ": power on"; break;
    case 6: what = portsText(mask.filter((p) => status.includes(p))) + ": power off"; break;
    case 7: what = "The switch: reboot"; break;
    case 1: case 2: what = "Action " + t.ac + " (kept, but not carried out by this switch)"; break;
    default: what = "Unknown action " + t.ac + " (refused when it fires)";
  }
  return what + ", " + when + (t.en === 0 ? " (disabled)" : "");
}
