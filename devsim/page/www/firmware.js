// The firmware panel: the header of an uploaded image before anything is
// flashed, "Check and upgrade…" with a confirmation (never offered for an
// image whose header is wrong; a downgrade or the same version is asked
// once more, naming both versions), the upgrade's phases up to the
// restart, after a refusal the check that refused it, "Discard image" and
// "Cancel prepared upgrade".
"use strict";

import { $, element, show, sizeText } from "./dom.js";
import { command, fetchText, pagePost } from "./api.js";
import { compareVersions, printable } from "./image.js";
import { logEntry } from "./log.js";
import { clearUploadMessages, refusalText } from "./uploads.js";
import { holding, onRender, poll, readDevice, render, st, upgradeRunning, upgradeState } from "./switch.js";

// What the switch's check of an image covers: the page says so, and no more.
const CHECKED = "the switch checked its header, series and checksums";

function field(list, label, value, cls) {
  list.append(element("dt", label), element("dd", value, cls));
}

function imageName() {
  const name = sessionStorage.getItem("imageName");
  const size = Number(sessionStorage.getItem("imageSize"));
  return name && st.image && size === st.image.file_size ? name : "(uploaded earlier)";
}

function seriesName() {
  return printable((st.device && st.device.series) || "");
}

// What is wrong with the waiting image, from its header; null when nothing.
function imageFault(im) {
  if (!im.magic_ok && !im.checksums_ok) {
    return "This file is no firmware image for this switch: its header is not valid (another kind of file, " +
      "random data, or a damaged image). It cannot be installed: discard it and upload the image made for series " +
      seriesName() + ".";
  }
  if (!im.magic_ok) {
    return "This image is made for another series (magic number " + printable(im.magic) + "; this switch, " +
      seriesName() + ", takes " + printable(im.series_magic) +
      "). It cannot be installed here: discard it and upload the image made for this series.";
  }
  if (!im.checksums_ok) {
    return "This image is damaged: its checksums do not hold. Discard it and upload the image again, " +
      "or download it again from its source.";
  }
  if (!printable(im.version)) {
    return "This image's header names no readable version. Discard it and upload a firmware image for this switch.";
  }
  return null;
}

// Blobsmith prints the date as "Y/M/D hh:mm"; the page writes every time as "YYYY-MM-DD hh:mm".
function builtText(date) {
  const m = /^(\d{4})\/(\d{1,2})\/(\d{1,2}) (\d\d:\d\d)$/.exec(date);
  if (!m) return date || "(not readable)";
  return m[1] + "-" + m[2].padStart(2, "0") + "-" + m[3].padStart(2, "0") + " " + m[4];
}

// The header of the waiting image: in the panel and in the confirmation.
// Texts that are not printable are left out.
function fillHeader(list) {
  const im = st.image;
  list.replaceChildren();
  field(list, "File", imageName());
  field(list, "Module", printable(im.module) || "(not readable)");
  field(list, "Version", printable(im.version) || "(not readable)");
  field(list, "Size", sizeText(im.file_size));
  field(list, "Magic number", printable(im.magic) + (im.magic_ok ? " (this switch's series)"
    : " (not this switch's series " + printable(im.series_magic) + ")"), im.magic_ok ? "good" : "bad");
  field(list, "Checksums", im.checksums_ok ? "header and data checksums hold" : "do not hold: the image is damaged",
    im.checksums_ok ? "good" : "bad");
  field(list, "Built", builtText(printable(im.date)));
  field(list, "Vendor", printable(im.company) || "(not readable)");
}

// The phase lines of an upgrade this page sent in say what was checked.
function checkedTail() {
  return st.checkedText ? " (" + st.checkedText + ")" : "";
}

function renderUpgrade() {
  const state = upgradeState();
  // A running upgrade speaks for itself from here on.
  if (upgradeRunning()) st.note = null;
  // A cancel this page asked for lasts until the preparation has ended.
  if (st.cancelAsked && state !== "preparing" && !holding()) st.cancelAsked = false;
  const version = printable((st.device && st.device.upgrade && st.device.upgrade.version) || "");
  const el = $("upgrade-state");
  let warn = false;
  if (st.checking) {
    show(el, "Checking the image (this takes a few seconds) …", "busy");
    warn = true;
  } else if (!st.device && st.sawUpgrade) {
    show(el, "The switch is restarting. Waiting for it to answer again …", "busy");
    warn = true;
  } else if (st.cancelAsked && (state === "preparing" || holding())) {
    show(el, "Cancelling the prepared upgrade …", "busy");
  } else if (state === "preparing") {
    show(el, "Preparing the upgrade to firmware " + version + checkedTail() + ". It can still be cancelled.", "busy");
    warn = true;
  } else if (state === "flashing") {
    show(el, "Writing firmware " + version + " to flash …", "busy");
    warn = true;
  } else if (state === "restarting") {
    show(el, "The switch is restarting with firmware " + version + ". Waiting for it to answer again …", "busy");
    warn = true;
  } else if (holding()) {
    show(el, "The switch is preparing an upgrade.", "busy");
  } else if (st.note) {
    show(el, st.note.text, st.note.kind);
  } else if (state === "cancelled" && st.sawUpgrade) {
    const running = printable((st.device && st.device.firmware) || "");
    show(el, "The prepared upgrade was cancelled" + (running ? "; the switch keeps firmware " + running : "") + ".", "info");
  } else if (state === "done" && st.sawUpgrade) {
    show(el, "The switch answers again and runs firmware " + version + ".", "ok");
  } else if (state === "failed") {
    show(el, "The upgrade to firmware " + version + " failed; the switch runs firmware " +
      printable(st.device.firmware) + ".", "error");
  } else {
    show(el, "");
  }
  $("upgrade-warning").hidden = !warn;
  if (upgradeRunning()) st.sawUpgrade = true;
}

function renderFirmware() {
  const busy = !!st.upload || st.checking || upgradeRunning() || holding() || !st.device;
  const haveImage = !!st.image && !!st.device && st.device.image_waiting;
  $("image-info").hidden = !haveImage;
  $("no-image").hidden = haveImage || upgradeRunning() || st.checking || !st.device;
  const fault = haveImage ? imageFault(st.image) : null;
  if (haveImage) fillHeader($("image-header"));
  show($("image-verdict"), fault || "", fault ? "error" : "");
  // An image the page knows to be wrong is never offered for the upgrade.
  $("image-check").hidden = !!fault;
  $("image-check").disabled = !haveImage || busy || !!fault;
  $("image-discard").disabled = !haveImage || busy;
  // A prepared upgrade can be cancelled until the flashing starts.
  $("cancel-prepare").disabled = !st.device || !holding() || st.checking || st.cancelAsked ||
    ["flashing", "restarting"].includes(upgradeState());
  renderUpgrade();
}

function askUpgrade() {
  if (!st.image || imageFault(st.image)) return;
  // A new attempt: the upload's and the last check's messages go.
  clearUploadMessages();
  st.note = null;
  st.cancelAsked = false;
  st.checkedText = "";
  render();
  fillHeader($("confirm-header"));
  const version = printable(st.image.version);
  const running = printable((st.device && st.device.firmware) || "");
  $("confirm-version").textContent = version;
  $("confirm-running").textContent = running || "(unknown)";
  const order = running ? compareVersions(version, running) : 1;
  $("confirm-older").hidden = order > 0;
  $("confirm-older").textContent = order === 0 ? "Firmware " + version + " is the version the switch runs now."
    : order < 0 ? "Firmware " + version + " is older than the running " + running + ": this is a downgrade." : "";
  $("confirm").showModal();
  $("confirm-cancel").focus();
}

// A downgrade or the same version is asked once more, naming both.
function confirmed() {
  $("confirm").close();
  const version = printable(st.image ? st.image.version : "");
  const running = printable((st.device && st.device.firmware) || "");
  const order = running ? compareVersions(version, running) : 1;
  if (order > 0) return checkAndUpgrade();
  $("confirm-again-text").textContent = order === 0
    ? "The switch runs firmware " + running + " already. Install firmware " + version + " again?"
    : "The switch runs firmware " + running + ". Go back to the older firmware " + version + "?";
  $("confirm-again").showModal();
  $("confirm-again-cancel").focus();
  return null;
}

// calls.log only grows: the new lines are those behind the old tail's last line.
function newCalls(before, after) {
  if (!before.length) return after;
  const i = after.lastIndexOf(before[before.length - 1]);
  return after.slice(i < 0 ? 0 : i + 1);
}

// Which check refused the image, as far as the switch's state tells.
function refusalReason(image, callsBefore, callsAfter) {
  const d = st.device || {};
  const version = image ? printable(image.version) : "";
  const fresh = newCalls(callsBefore, callsAfter);
  const called = (name) => fresh.some((l) => l.startsWith(name));
  if (d.checks && d.checks.signature && called("qptsig-verify.sh") && !called("kix_imagecheck")) {
    return "The signature check refused it: the image is not signed for this switch. Use an image from the switch's vendor.";
  }
  if (d.checks && d.checks.minimum_version && d.min_version && version && compareVersions(version, d.min_version) < 0) {
    return "The minimum version check refused it: this switch takes firmware " + printable(d.min_version) +
      " or newer, and the image is " + version + ". Choose a newer image.";
  }
  if (called("kix_imageversioncheck.sh")) {
    return "The switch's version check refused it: this version is not allowed on this switch. Choose another version.";
  }
  if (image && image.magic_ok && image.checksums_ok) {
    return "The compatibility check carried in the image refused it: the image is not made for this model or its " +
      "hardware. Choose the image made for this switch.";
  }
  return "The check refused it (series, checksums or compatibility). Upload the image made for this switch again.";
}

async function callsTail() {
  try {
    return (await fetchText("/cgi-bin/schedule.cgi?calls")).split("\n").filter((l) => l !== "");
  } catch (e) {
    return [];
  }
}

async function checkAndUpgrade() {
  $("confirm").close();
  $("confirm-again").close();
  st.checking = true;
  st.note = null;
  st.checkedImage = st.image;
  render();
  const before = await callsTail();
  let note;
  try {
    const r = await command("image_check");
    const a = r.answer;
    const msg = a ? printable(String(a.message || "")) : "";
    if (r.status !== 200 || !a) {
      note = { text: r.status !== 200 ? refusalText(r.status, false) : "The switch answered something this page cannot read.", kind: "error" };
    } else if (a.errCode === 4) {
      await readDevice();
      const reason = refusalReason(st.checkedImage, before, await callsTail());
      note = { text: "The image was refused and removed. " + reason, kind: "error" };
    } else if (a.errCode === 0 && msg !== "") {
      // The switch's checks do not look into what the image carries: the
      // page names them instead of calling the image valid.
      st.sawUpgrade = true;
      st.checkedText = CHECKED;
      note = { text: "Firmware " + msg + ": " + CHECKED + ". The upgrade has started.", kind: "ok" };
    } else if (a.errCode === 0) {
      note = { text: "There was no uploaded image to check; upload one first.", kind: "error" };
    } else {
      note = { text: "The check failed (error " + a.errCode + ").", kind: "error" };
    }
  } catch (e) {
    note = { text: "The switch could not be reached.", kind: "error" };
  }
  st.checking = false;
  st.note = note;
  st.image = null;
  await poll();
}

// Discarding removes the waiting image; it is no cancel, and leaves no
// cancel file behind that would refuse the next upload.
async function discardImage() {
  st.note = null;
  try {
    const answer = await (await pagePost("/cgi-bin/image.cgi?discard")).json();
    st.note = answer.discarded ? { text: "The uploaded image was discarded.", kind: "info" }
      : { text: printable(answer.message || "") || "There was no uploaded image to discard.", kind: answer.discarded === false && answer.message ? "error" : "info" };
    if (answer.discarded) logEntry(5, "Uploaded firmware image discarded.", "Firmware");
  } catch (e) {
    st.note = { text: "The switch could not be reached.", kind: "error" };
  }
  st.image = null;
  await poll();
}

// The answer comes before the upgrade script has seen the marker go: the
// panel says "Cancelling" from the click until the switch reports the
// upgrade cancelled.
async function cancelPrepared() {
  st.note = null;
  st.cancelAsked = true;
  render();
  try {
    const r = await command("cancel_upgrade_prepare");
    if (r.status !== 200 || !r.answer) {
      st.note = { text: "The switch did not accept the request.", kind: "error" };
    } else if (r.answer.message !== "User clean upgrade_hold" && upgradeState() !== "preparing") {
      st.note = { text: "No upgrade was being prepared any more.", kind: "info" };
    }
  } catch (e) {
    st.note = { text: "The switch could not be reached.", kind: "error" };
  }
  if (st.note) st.cancelAsked = false;
  await poll();
}

export function startFirmware() {
  onRender(renderFirmware);
  $("image-check").addEventListener("click", askUpgrade);
  $("image-discard").addEventListener("click", discardImage);
  $("confirm-continue").addEventListener("click", confirmed);
  $("confirm-cancel").addEventListener("click", () => $("confirm").close());
  $("confirm-again-continue").addEventListener("click", checkAndUpgrade);
  $("confirm-again-cancel").addEventListener("click", () => $("confirm-again").close());
  $("cancel-prepare").addEventListener("click", cancelPrepared);
}
