// The ports panel: the PoE power of the 52 ports, switched per port (on,
// off, reset) through the REST service, and the restart of the switch with
// a confirmation. A reset is one request: the switch turns the port off,
// logs it and turns it on again by itself, whatever the browser does
// meanwhile.
"use strict";

import { $, element, show } from "./dom.js";
import { restPost } from "./api.js";
import { portRanges } from "./words.js";
import { logEntry } from "./log.js";
import { addReader, refresh } from "./refresh.js";
import { expectRestart, onRestartOver } from "./switch.js";

const RESET_SECONDS = 2;   // the switch turns a reset port on again after this long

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

async function switchPorts(what) {
  const ports = [...chosen].sort((a, b) => a - b);
  if (!ports.length) return;
  const text = (ports.length === 1 ? "Port " : "Ports ") + portRanges(ports);
  show($("ports-result"), text + ": switching …", "busy");
  try {
    if (what === "reset") {
      // The switch carries each reset out and logs it itself.
      await Promise.all(ports.map((p) => restPost("/api/ports/poe/reset", { port: p })));
      show($("ports-result"), text + ": power reset started; the switch turns " + (ports.length === 1 ? "it" : "them") +
        " on again in " + RESET_SECONDS + " s.", "ok");
      setTimeout(refresh, RESET_SECONDS * 1000 + 500);
    } else {
      await restPost("/api/ports/poe", ports.map((p) => ({ portNo: p, enable: what === "on" })), "PATCH");
      const words = what === "on" ? "power on" : "power off";
      await logEntry(5, text + " " + words + " from the management page.", "PoE");
      show($("ports-result"), text + ": " + words + " done.", "ok");
    }
  } catch (e) {
    show($("ports-result"), text + ": the switch did not take the change (" + e.message + ").", "error");
  }
  await refresh();
}

// ---- restart ---------------------------------------------------------------

let confirmedAction = null;   // what Restart in the dialog does

// The one confirmation of a restart, for the button and for a reboot task
// run by hand: `action` runs only after Restart was pressed.
export function askRestart(action, title) {
  confirmedAction = action;
  $("reboot-title").textContent = title || "Restart the switch?";
  $("reboot-confirm").showModal();
  $("reboot-cancel").focus();
}

// The restart has been asked for: the page follows it.
export function restartStarted() {
  show($("reboot-state"), "The switch is restarting. Waiting for it to answer again …", "busy");
  expectRestart();
}

async function reboot() {
  show($("reboot-state"), "Asking the switch to restart …", "busy");
  try {
    await restPost("/api/system/reboot", { factoryReset: false });
    restartStarted();
  } catch (e) {
    show($("reboot-state"), "The switch did not take the restart (" + e.message + ").", "error");
  }
}

function restartAnswered() {
  if (/restarting/.test($("reboot-state").textContent)) {
    show($("reboot-state"), "The switch restarted and answers again.", "ok");
  }
  refresh();
}

export function startPorts() {
  addReader("port states", "/api/ports/poe", (text) => renderPorts(JSON.parse(text)));
  onRestartOver(restartAnswered);
  $("ports-on").addEventListener("click", () => switchPorts("on"));
  $("ports-off").addEventListener("click", () => switchPorts("off"));
  $("ports-reset").addEventListener("click", () => switchPorts("reset"));
  $("ports-clear").addEventListener("click", () => { chosen.clear(); renderPorts(portStates); });
  $("reboot").addEventListener("click", () => askRestart(reboot));
  $("reboot-cancel").addEventListener("click", () => $("reboot-confirm").close());
  $("reboot-continue").addEventListener("click", () => {
    $("reboot-confirm").close();
    if (confirmedAction) confirmedAction();
  });
}
