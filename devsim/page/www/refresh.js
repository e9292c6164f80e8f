// The reading of what the switch holds besides its state: the schedule,
// the cron table, the port states and the log, read together every few
// seconds and after every change. Each panel adds its readers; a reader
// that fails leaves what its panel showed last and is named once all have
// ended.
"use strict";

import { fetchText } from "./api.js";

const readers = [];     // {what, url, take(text), wanted()}
const listeners = [];   // called with the names of the readings that failed

// `take` gets the answer's text (it may throw: the reading then failed);
// `wanted`, when given, says whether the reading is needed now.
export function addReader(what, url, take, wanted) {
  readers.push({ what, url, take, wanted });
}

export function onRefreshed(fn) { listeners.push(fn); }

export async function refresh() {
  const problems = [];
  await Promise.all(readers.map(async (r) => {
    if (r.wanted && !r.wanted()) return;
    try {
      r.take(await fetchText(r.url));
    } catch (e) {
      problems.push(r.what);
    }
  }));
  for (const fn of listeners) fn(problems);
}
