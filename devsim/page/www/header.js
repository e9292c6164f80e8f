// The page's header: the switch's series, running firmware, clock and time
// zone, and whether it answers. While it does not, what it said last stays.
"use strict";

import { $ } from "./dom.js";
import { localText, switchNow, zoneText } from "./clock.js";
import { printable } from "./image.js";
import { onRender, st } from "./switch.js";

function renderHeader() {
  const d = st.device;
  $("device-state").textContent = d ? "" : "The switch does not answer; trying again.";
  if (!d) return;
  $("series").textContent = printable(d.series) || "(unknown)";
  $("running-version").textContent = printable(d.firmware) || "(unknown)";
  $("fell-back").textContent = d.boot && d.boot.fell_back ? "(fell back: " + printable(d.boot.fell_back) + ")" : "";
  $("clock").textContent = localText(switchNow());
  $("zone").textContent = "(" + zoneText() + ")";
}

export function startHeader() {
  onRender(renderHeader);
}
