// The cron table as the schedule panel reads it: the lines of each task
// (UTC), the next time they fire, and the tasks' starts in crond's log.
"use strict";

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

// The table's lines by task name, and the lines of no task.
export function cronByTask(table) {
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

// crond's log lines name each task it started: the last time per task.
export function cronRunsOf(text) {
  const runs = new Map();
  for (const line of text.split("\n")) {
    const m = /^(\d+) (.*)$/.exec(line);
    if (m) runs.set(m[2], Number(m[1]));
  }
  return runs;
}
