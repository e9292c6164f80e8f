// Schedule tasks in words: the action codes, port words and period texts of
// Tasktimer read as one sentence, e.g. "Ports 1–4: power reset, daily 11:00
// local time", and the same table turned round: the form's choices into
// Tasktimer's arguments.
"use strict";

export const PORTS = 52;
export const DAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
export const MONTHS = ["January", "February", "March", "April", "May", "June", "July",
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

// The actions the page offers, by Tasktimer's action code: the words of the
// form and of the task sentences, and how the chosen ports become the
// status and mask words.
export const ACTIONS = [
  { code: 5, label: "PoE power on", words: "power on", ports: true },
  { code: 6, label: "PoE power off", words: "power off", ports: true },
  { code: 4, label: "PoE power reset (off, then on)", words: "power reset", ports: true },
  { code: 3, label: "PoE set: chosen ports on, all others off", words: "power set", ports: true },
  { code: 7, label: "Reboot the switch", words: "reboot", ports: false },
];

export function actionOf(code) {
  return ACTIONS.find((a) => a.code === code) || null;
}

// Ports (1..52) -> "w0,w1" in hexadecimal, as Tasktimer reads them.
export function wordsOf(ports) {
  const w = [0, 0];
  for (const p of ports) {
    if (p >= 1 && p <= PORTS) w[Math.floor((p - 1) / 32)] = (w[Math.floor((p - 1) / 32)] | (1 << ((p - 1) % 32))) >>> 0;
  }
  return w[0].toString(16) + "," + w[1].toString(16);
}

const ALL_PORTS = Array.from({ length: PORTS }, (_, i) => i + 1);

// The status and mask words of an action on the chosen ports.
export function portArguments(code, ports) {
  if (code === 7) return { status: "0,0", mask: "0,0" };
  if (code === 3) return { status: wordsOf(ports), mask: wordsOf(ALL_PORTS) };
  return { status: wordsOf(ports), mask: wordsOf(ports) };
}

// The ports a stored task acts on, as the form shows them.
export function portsOfTask(t) {
  const mask = portsOf(t.st_m);
  const status = portsOf(t.st);
  if (t.ac === 3 || t.ac === 6) return mask.filter((p) => status.includes(p));
  return mask;
}

// {hour, minute, kind: 1|2, days: [0..6], day, months: [0..11]} -> the period text.
export function periodOf(when) {
  const bits = (list) => list.reduce((v, i) => v | (1 << i), 0).toString(16);
  const set = when.kind === 1 ? bits(when.days) : bits(when.months);
  return [when.minute, when.hour, when.kind === 2 ? when.day : 1, when.kind, set].join(":");
}

// The period text -> the form's choices; null when it is not readable.
export function whenOf(period) {
  const p = String(period || "").split(":");
  if (p.length !== 5 || !p.slice(0, 4).every((x) => /^\d+$/.test(x))) return null;
  const [minute, hour, day, kind] = p.slice(0, 4).map(Number);
  if (kind !== 1 && kind !== 2) return null;
  return { minute, hour, day, kind, days: kind === 1 ? bitsOf(p[4], 7) : [], months: kind === 2 ? bitsOf(p[4], 12) : [] };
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
      what = portsText(mask) + ": " + actionOf(3).words + (parts.length ? " (" + parts.join(", ") + ")" : "");
      break;
    }
    case 4: case 5: what = portsText(mask) + ": " + actionOf(t.ac).words; break;
    case 6: what = portsText(mask.filter((p) => status.includes(p))) + ": " + actionOf(6).words; break;
    case 7: what = "The switch: " + actionOf(7).words; break;
    case 1: case 2: what = "Action " + t.ac + " (kept, but not carried out by this switch)"; break;
    default: what = "Unknown action " + t.ac + " (refused when it fires)";
  }
  return what + ", " + when + (t.en === 0 ? " (disabled)" : "");
}
