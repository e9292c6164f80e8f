// The switch's clock and time zone as the page shows every time: in the
// switch's local time, "YYYY-MM-DD HH:MM", with the zone named once.
"use strict";

const sw = {
  clock: null,          // the switch's clock (seconds since 1970) when last read
  readAt: 0,            // performance.now() of that reading
  offsetMin: 0,         // local time's offset east of UTC, in minutes
  dst: "",
  zoneSet: false,
};

// From device.cgi's answer.
export function setSwitchClock(d) {
  if (!d || typeof d.clock !== "number") return;
  sw.clock = d.clock;
  sw.readAt = performance.now();
  sw.offsetMin = typeof d.utc_offset_min === "number" ? d.utc_offset_min : 0;
  sw.dst = d.dst || "";
  sw.zoneSet = !!d.zone_set;
}

// The switch's time now, in seconds since 1970 (UTC); the browser's own
// clock only while the switch's is not known.
export function switchNow() {
  if (sw.clock === null) return Date.now() / 1000;
  return sw.clock + (performance.now() - sw.readAt) / 1000;
}

const pad = (n) => String(n).padStart(2, "0");

export function zoneText() {
  const m = Math.abs(sw.offsetMin);
  const utc = "UTC" + (sw.offsetMin < 0 ? "−" : "+") + pad(Math.floor(m / 60)) + ":" + pad(m % 60);
  if (!sw.zoneSet) return utc + ", no time zone set";
  return utc + (sw.dst === "on" ? ", daylight saving time" : "");
}

// Seconds since 1970 (UTC) -> "YYYY-MM-DD HH:MM" in the switch's local time.
export function localText(seconds, withSeconds) {
  const d = new Date((seconds + sw.offsetMin * 60) * 1000);
  const text = d.getUTCFullYear() + "-" + pad(d.getUTCMonth() + 1) + "-" + pad(d.getUTCDate()) + " " +
    pad(d.getUTCHours()) + ":" + pad(d.getUTCMinutes());
  return withSeconds ? text + ":" + pad(d.getUTCSeconds()) : text;
}

// "in 3 h 5 min", "in 2 days"
export function fromNowText(seconds) {
  const s = Math.round(seconds - switchNow());
  if (s < 60) return s >= 0 ? "in less than a minute" : "just now";
  const min = Math.floor(s / 60);
  if (min < 60) return "in " + min + " min";
  const h = Math.floor(min / 60);
  if (h < 48) return "in " + h + " h " + (min % 60) + " min";
  return "in " + Math.floor(h / 24) + " days";
}
