// The switch's state as the page knows it, and its polling: upload_status
// all the time (every 200 ms during an upload, every few seconds
// otherwise), device.cgi (series, firmware, clock, markers, the upgrade's
// phase) and image.cgi (the header of a waiting image). The panels that
// show this state register their renderers here; a poll ends by running
// them in order. A restart is followed here too: it is over once the
// switch answers after it went silent, or with a later start of its web
// server.
"use strict";

import { command, getJson } from "./api.js";
import { setSwitchClock } from "./clock.js";

const POLL_UPLOAD_MS = 200;        // upload_status while an upload runs
const POLL_UPGRADE_MS = 500;       // while an upgrade runs: its phases last seconds
const POLL_BUSY_MS = 1000;         // while a cancel settles or the switch does not answer
const POLL_IDLE_MS = 3000;

export const st = {
  device: null,        // device.cgi's answer, null while the switch does not answer
  percent: null,       // upload_status: rec_percent
  image: null,         // image.cgi's answer
  upload: null,        // {xhr, kind, cancelled} of this page's upload
  sawForeign: false,   // an upload not of this page was seen running
  foreignCancel: false,// this page cancelled an upload it did not start
  cancelUntil: 0,      // this page's uploads wait for its cancel file to go until then
  checking: false,     // image_check is running
  sawUpgrade: false,   // this page followed an upgrade
  cancelAsked: false,  // this page asked to cancel the prepared upgrade
  checkedText: "",     // what the switch checked of the image this page sent into the upgrade
  rebooting: false,    // "asked" after this page asked for a restart, "down" once the switch went silent
  rebootFrom: undefined, // the web server's start time when the restart was asked for
  note: null,          // {text, kind} of the upgrade panel set by an action
  fileCheck: null,     // {file, kind, ok, text} of the chosen file
  checkedImage: null,  // the header of the image that went into image_check
};

export function upgradeState() {
  const u = st.device && st.device.upgrade;
  return u ? u.state : "";
}

export function upgradeRunning() {
  return ["preparing", "flashing", "restarting"].includes(upgradeState());
}

export function holding() {
  return st.percent === 101;
}

// An upload that runs on the switch but not from this page (started
// before a reload, or in another tab).
export function otherUpload() {
  return !st.upload && !!st.device && (st.device.uploading || st.percent === 200);
}

// Whatever the page reads besides the switch's state waits while an upload,
// a check or an upgrade runs: then the polls of their state come first.
export function quiet() {
  return !st.upload && !st.checking && !upgradeRunning() && !holding() && !otherUpload();
}

const renderers = [];
const restartListeners = [];

export function onRender(fn) { renderers.push(fn); }
export function onRestartOver(fn) { restartListeners.push(fn); }

export function render() {
  for (const fn of renderers) fn();
}

// The restart this page asked for (the button, or a reboot task run by hand).
export function expectRestart() {
  st.rebooting = "asked";
  st.rebootFrom = st.device ? st.device.web_started : undefined;
  setTimeout(poll, 500);
}

async function readStatus() {
  try {
    const r = await command("upload_status");
    st.percent = r.answer && typeof r.answer.rec_percent === "number" ? r.answer.rec_percent : null;
  } catch (e) {
    st.percent = null;
  }
}

export async function readImage() {
  try {
    const image = await getJson("/cgi-bin/image.cgi");
    st.image = image && image.present ? image : null;
  } catch (e) {
    st.image = null;
  }
}

export async function readDevice() {
  try {
    const before = st.device;
    st.device = await getJson("/cgi-bin/device.cgi");
    setSwitchClock(st.device);
    // A new or vanished image, or an answer after silence: read its header again.
    if (!before || before.image_waiting !== st.device.image_waiting || (st.device.image_waiting && !st.image)) {
      await readImage();
    }
    if (st.rebooting === "down" || (st.rebooting && st.rebootFrom !== undefined && st.device.web_started !== st.rebootFrom)) {
      st.rebooting = false;
      for (const fn of restartListeners) fn();
    }
  } catch (e) {
    st.device = null;
    if (st.rebooting) st.rebooting = "down";
  }
}

let pollTimer = null;

// One poll: the state, then every renderer; the next poll comes sooner
// while something runs.
export async function poll() {
  clearTimeout(pollTimer);
  if (st.upload) {
    await readStatus();
  } else {
    await Promise.all([readStatus(), readDevice()]);
  }
  render();
  const uploading = st.upload || otherUpload();
  // After a check passed, the upgrade script takes a moment to report its first state.
  const expecting = st.sawUpgrade && !["done", "cancelled"].includes(upgradeState());
  const busy = !st.device || st.checking || upgradeRunning() || holding() || st.rebooting || expecting ||
    Date.now() < st.cancelUntil || (st.device && st.device.cancel_pending);
  pollTimer = setTimeout(poll, uploading ? POLL_UPLOAD_MS : upgradeRunning() || expecting ? POLL_UPGRADE_MS
    : busy ? POLL_BUSY_MS : POLL_IDLE_MS);
}
