// The switch's management page: the device's state, uploads through data.cgi
// with a progress bar fed by upload_status, cancel, and the firmware upgrade
// with its header preview, confirmation and states up to the restart.
// Everything that comes from outside (file names, the switch's messages) is
// shown with textContent, never as markup.
"use strict";

import { refreshSchedule } from "./schedule.js";

const CGI = "/cgi-bin/data.cgi";
const MB = 1048576;
const CONFIG_LIMIT = MB;           // data.cgi keeps configuration files up to 1 MiB
const POLL_UPLOAD_MS = 200;        // upload_status while an upload runs
const POLL_BUSY_MS = 1000;         // while an upgrade runs or a cancel settles
const POLL_IDLE_MS = 3000;
// data.cgi removes the cancel file two seconds after it refused an upload
// with it; uploads wait that long and a little more.
const CANCEL_WINDOW_MS = 2500;
const CANCEL_GRACE_MS = 1500;      // how long a cancelled upload may take to end by itself

const $ = (id) => document.getElementById(id);

function show(el, text, kind) {
  el.textContent = text;
  el.className = "state" + (kind ? " " + kind : "");
}

function sizeText(bytes) {
  if (bytes >= MB) return (bytes / MB).toFixed(1) + " MiB (" + bytes + " bytes)";
  return bytes + " bytes";
}

// ---- state -----------------------------------------------------------------

const st = {
  device: null,        // device.cgi's answer, null while the switch does not answer
  percent: null,       // upload_status: rec_percent
  image: null,         // image.cgi's answer
  upload: null,        // {xhr, kind, name, cancelled}
  cancelUntil: 0,      // uploads wait for the cancel file to go until then
  checking: false,     // image_check is running
  sawUpgrade: false,   // this page followed an upgrade
  note: null,          // {text, kind} of the upgrade panel set by an action
};

function upgradeState() {
  const u = st.device && st.device.upgrade;
  return u ? u.state : "";
}

function upgradeRunning() {
  return ["preparing", "flashing", "restarting"].includes(upgradeState());
}

function holding() {
  return st.percent === 101;
}

// Why an upload cannot start now, or null.
function uploadBlocker() {
  if (st.upload) return "";
  if (!st.device) return "The switch does not answer.";
  if (st.checking || upgradeRunning()) return "An upgrade is under way.";
  if (holding()) return "The switch is preparing an upgrade; cancel it or wait until it ends.";
  if (st.percent === 200 || st.device.uploading) return "Another upload is in progress; wait until it ends.";
  if (Date.now() < st.cancelUntil || st.device.cancel_pending) {
    return "The switch is still finishing a cancel; uploads are possible again in a moment.";
  }
  if (st.device.limit_mb <= 0) return "The switch's size limit refuses every upload.";
  return null;
}

// ---- talking to the switch -------------------------------------------------

function parseAnswer(text) {
  try {
    const doc = JSON.parse(text);
    if (doc && typeof doc.cgi_res === "object" && doc.cgi_res !== null) return doc.cgi_res;
  } catch (e) { /* falls through */ }
  return null;
}

async function command(name) {
  const res = await fetch(CGI + "?" + name, { cache: "no-store" });
  if (res.status !== 200) return { status: res.status, answer: null };
  return { status: 200, answer: parseAnswer(await res.text()) };
}

async function getJson(url) {
  const res = await fetch(url, { cache: "no-store" });
  if (!res.ok) throw new Error(url + ": " + res.status);
  return res.json();
}

async function readStatus() {
  try {
    const r = await command("upload_status");
    st.percent = r.answer && typeof r.answer.rec_percent === "number" ? r.answer.rec_percent : null;
  } catch (e) {
    st.percent = null;
  }
}

async function readDevice() {
  try {
    const before = st.device;
    st.device = await getJson("/cgi-bin/device.cgi");
    // A new or vanished image, or an answer after silence: read its header again.
    if (!before || before.image_waiting !== st.device.image_waiting || (st.device.image_waiting && !st.image)) {
      await readImage();
    }
  } catch (e) {
    st.device = null;
  }
}

async function readImage() {
  try {
    const image = await getJson("/cgi-bin/image.cgi");
    st.image = image && image.present ? image : null;
  } catch (e) {
    st.image = null;
  }
}

// ---- polling ---------------------------------------------------------------

let pollTimer = null;

async function poll() {
  clearTimeout(pollTimer);
  if (st.upload) {
    await readStatus();
    if (st.upload && typeof st.percent === "number" && st.percent >= 0 && st.percent <= 100 &&
        st.percent > Number($("upload-progress").value) && !st.upload.cancelled) {
      setProgress(st.percent);
    }
  } else {
    await Promise.all([readStatus(), readDevice()]);
  }
  render();
  const busy = !st.device || st.checking || upgradeRunning() || holding() ||
    Date.now() < st.cancelUntil || (st.device && (st.device.cancel_pending || st.device.uploading));
  pollTimer = setTimeout(poll, st.upload ? POLL_UPLOAD_MS : busy ? POLL_BUSY_MS : POLL_IDLE_MS);
}

// ---- rendering -------------------------------------------------------------

function setProgress(p) {
  $("upload-progress").value = p;
  $("upload-percent").textContent = p + "%";
}

function renderDevice() {
  const d = st.device;
  // While the switch does not answer, what it said last stays.
  $("device-state").textContent = d ? "" : "The switch does not answer; trying again.";
  if (d) {
    $("series").textContent = d.series || "(unknown)";
    $("running-version").textContent = d.firmware || "(unknown)";
    const limit = d.limit_mb > 0 ? d.limit_mb + " MB (" + d.limit_mb * MB + " bytes)"
      : "none accepted (limit " + d.limit_mb + " MB)";
    $("limits").textContent = "Largest firmware image: " + limit +
      " (the switch's limit). Largest configuration file: 1 MiB.";
  }
}

function field(list, label, value, cls) {
  const dt = document.createElement("dt");
  dt.textContent = label;
  const dd = document.createElement("dd");
  dd.textContent = value;
  if (cls) dd.className = cls;
  list.append(dt, dd);
}

function imageName() {
  const name = sessionStorage.getItem("imageName");
  const size = Number(sessionStorage.getItem("imageSize"));
  return name && st.image && size === st.image.file_size ? name : "(uploaded earlier)";
}

// The header of the waiting image: in the panel and in the confirmation.
function fillHeader(list) {
  const im = st.image;
  list.replaceChildren();
  field(list, "File", imageName());
  field(list, "Module", im.module || "(none)");
  field(list, "Version", im.version || "(none)");
  field(list, "Size", sizeText(im.file_size));
  field(list, "Magic number", im.magic + (im.magic_ok ? " (this switch's series)" : " (not this switch's series " + im.series_magic + ")"),
    im.magic_ok ? "good" : "bad");
  field(list, "Checksums", im.checksums_ok ? "header and data checksums hold" : "do not hold: the image is damaged",
    im.checksums_ok ? "good" : "bad");
  field(list, "Built", im.date);
  field(list, "Vendor", im.company);
}

function renderUpgrade() {
  const state = upgradeState();
  // A running upgrade speaks for itself from here on.
  if (upgradeRunning()) st.note = null;
  const version = (st.device && st.device.upgrade && st.device.upgrade.version) || "";
  const el = $("upgrade-state");
  let warn = false;
  if (st.checking) {
    show(el, "Checking the image (this takes a few seconds) …", "busy");
    warn = true;
  } else if (!st.device && st.sawUpgrade) {
    show(el, "The switch is restarting. Waiting for it to answer again …", "busy");
    warn = true;
  } else if (state === "preparing") {
    show(el, "Preparing the upgrade to firmware " + version + ". It can still be cancelled.", "busy");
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
  } else if (state === "done") {
    show(el, st.sawUpgrade
      ? "The switch answers again and runs firmware " + version + "."
      : "The last upgrade, to firmware " + version + ", is complete.", "ok");
  } else if (state === "cancelled") {
    show(el, "The prepared upgrade to firmware " + version + " was cancelled.", "info");
  } else {
    show(el, "");
  }
  $("upgrade-warning").hidden = !warn;
  if (upgradeRunning()) st.sawUpgrade = true;
}

function render() {
  renderDevice();
  const busy = !!st.upload || st.checking || upgradeRunning() || holding() || !st.device;
  const blocker = uploadBlocker();
  $("upload-start").disabled = blocker !== null;
  $("upload-cancel").disabled = !st.upload || st.upload.cancelled;
  const locked = !!st.upload;
  document.querySelectorAll('input[name="kind"]').forEach((r) => { r.disabled = locked; });
  $("file").disabled = locked;
  $("upload-note").textContent = blocker || "";

  const haveImage = !!st.image && !!st.device && st.device.image_waiting;
  $("image-info").hidden = !haveImage;
  $("no-image").hidden = haveImage || upgradeRunning() || st.checking || !st.device;
  if (haveImage) fillHeader($("image-header"));
  $("image-check").disabled = !haveImage || busy;
  $("image-discard").disabled = !haveImage || busy;
  // A prepared upgrade can be cancelled until the flashing starts.
  $("cancel-prepare").disabled = !st.device || !holding() || st.checking ||
    ["flashing", "restarting"].includes(upgradeState());
  renderUpgrade();
}

// ---- upload ----------------------------------------------------------------

// Status lines with which data.cgi refuses an upload before it reads it.
function refusalText(code, cancelledByUser) {
  switch (code) {
    case 500: return "The switch could not read the form data.";
    case 590: {
      const limit = st.device ? st.device.limit_mb : null;
      return "The file is too large for the switch" + (limit !== null ? ": its limit is " + limit + " MB." : ".");
    }
    case 591: return cancelledByUser ? "The upload was cancelled."
      : "The switch is still finishing an earlier cancel and refused the upload. Try again in a few seconds.";
    case 592: return "The switch is preparing an upgrade; no upload is possible until it ends or is cancelled.";
    case 593: return "Another upload is in progress; wait until it ends.";
    default: return "The switch answered with an unexpected status (" + code + ").";
  }
}

// errCode of the upload commands' answers.
function uploadResultText(answer) {
  const msg = String(answer.message || "");
  switch (answer.errCode) {
    case 0: return null;
    case 1: return "No file was received; choose a file and try again.";
    case 2: return "The switch could not read the uploaded file.";
    case 3: {
      const m = /Config Size is (-?\d+)/.exec(msg);
      return "The configuration file is larger than 1 MiB" + (m ? " (" + m[1] + " bytes)." : ".");
    }
    case 4: return "The firmware image was refused.";
    case 5: return "The upload was cancelled while the switch stored it.";
    default: return "The switch reported error " + answer.errCode + (msg ? " (" + msg + ")" : "") + ".";
  }
}

function finishUpload(xhr) {
  const up = st.upload;
  st.upload = null;
  const state = $("upload-state");
  if (up.cancelled && (xhr.status === 0 || xhr.status === 591)) {
    setProgress(0);
    st.cancelUntil = Date.now() + CANCEL_WINDOW_MS;
    show(state, "The upload was cancelled.", "info");
  } else if (xhr.status === 0) {
    show(state, "The connection to the switch was lost.", "error");
  } else if (xhr.status !== 200) {
    if (xhr.status === 591) st.cancelUntil = Date.now() + CANCEL_WINDOW_MS;
    show(state, refusalText(xhr.status, false), "error");
  } else {
    const answer = parseAnswer(xhr.responseText);
    if (!answer) {
      show(state, "The switch answered something this page cannot read.", "error");
    } else {
      if (typeof answer.file_name === "string" && answer.file_name !== "") {
        $("upload-file").textContent = "File: " + answer.file_name + ", " + answer.file_size + " bytes";
      }
      const failure = uploadResultText(answer);
      if (failure) {
        if (answer.errCode === 5) st.cancelUntil = Date.now() + CANCEL_WINDOW_MS;
        show(state, failure, answer.errCode === 5 && up.cancelled ? "info" : "error");
      } else if (up.kind === "image_upload") {
        setProgress(100);
        st.image = null;
        sessionStorage.setItem("imageName", answer.file_name);
        sessionStorage.setItem("imageSize", String(answer.file_size));
        st.note = null;
        show(state, "The firmware image was uploaded. Nothing is flashed yet: check its header below.", "ok");
      } else {
        setProgress(100);
        show(state, "The configuration file was uploaded.", "ok");
      }
    }
  }
  render();
  poll();
}

function startUpload(ev) {
  ev.preventDefault();
  if (uploadBlocker() !== null) return;
  const file = $("file").files[0];
  const kind = document.querySelector('input[name="kind"]:checked').value;
  const state = $("upload-state");
  if (!file) {
    show(state, "Choose a file first.", "error");
    return;
  }
  // Refused here, before anything is sent.
  const limit = st.device.limit_mb * MB;
  if (kind === "cfg_upload" && file.size > Math.min(CONFIG_LIMIT, limit)) {
    show(state, "The file is " + sizeText(file.size) + "; the switch takes configuration files up to 1 MiB. Nothing was sent.", "error");
    return;
  }
  if (file.size > limit) {
    show(state, "The file is " + sizeText(file.size) + "; the switch takes files up to " + st.device.limit_mb + " MB. Nothing was sent.", "error");
    return;
  }
  const form = new FormData();
  form.append("file", file, file.name);
  const xhr = new XMLHttpRequest();
  st.upload = { xhr, kind, cancelled: false };
  setProgress(0);
  $("upload-file").textContent = "";
  show(state, "Uploading " + file.name + " …", "busy");
  xhr.open("POST", CGI + "?" + kind);
  xhr.onloadend = () => finishUpload(xhr);
  xhr.send(form);
  render();
  poll();
}

async function cancelUpload() {
  const up = st.upload;
  if (!up || up.cancelled) return;
  up.cancelled = true;
  render();
  show($("upload-state"), "Cancelling the upload …", "busy");
  try {
    const r = await command("cancel_proc");
    if (r.status !== 200 || !r.answer) show($("upload-state"), "The switch did not accept the cancel.", "error");
  } catch (e) {
    show($("upload-state"), "The switch could not be reached to cancel.", "error");
  }
  // The switch ends the upload itself; should its answer not come, the page
  // stops sending.
  setTimeout(() => { if (st.upload === up) up.xhr.abort(); }, CANCEL_GRACE_MS);
}

// ---- firmware --------------------------------------------------------------

function askUpgrade() {
  if (!st.image) return;
  fillHeader($("confirm-header"));
  $("confirm-version").textContent = st.image.version || "(no version)";
  $("confirm-running").textContent = (st.device && st.device.firmware) || "(unknown)";
  $("confirm").showModal();
}

async function checkAndUpgrade() {
  $("confirm").close();
  st.checking = true;
  st.note = null;
  render();
  let note;
  try {
    const r = await command("image_check");
    const a = r.answer;
    const msg = a ? String(a.message || "") : "";
    if (r.status !== 200 || !a) {
      note = { text: r.status !== 200 ? refusalText(r.status, false) : "The switch answered something this page cannot read.", kind: "error" };
    } else if (a.errCode === 4) {
      note = { text: "The image was refused: it is damaged, not made for this switch, or its version is not allowed here. The switch removed it.", kind: "error" };
    } else if (a.errCode === 0 && msg !== "") {
      st.sawUpgrade = true;
      note = { text: "The image is valid: firmware " + msg + ". The upgrade has started.", kind: "ok" };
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

async function discardImage() {
  // cancel_proc removes the waiting image; its cancel file then settles.
  try {
    const r = await command("cancel_proc");
    st.note = r.answer && r.answer.message === "User cancel upload process"
      ? { text: "The uploaded image was discarded.", kind: "info" }
      : { text: "There was no uploaded image to discard.", kind: "info" };
  } catch (e) {
    st.note = { text: "The switch could not be reached.", kind: "error" };
  }
  st.image = null;
  st.cancelUntil = Date.now() + CANCEL_WINDOW_MS;
  await poll();
}

async function cancelPrepared() {
  st.note = null;
  try {
    const r = await command("cancel_upgrade_prepare");
    if (r.status !== 200 || !r.answer) {
      st.note = { text: "The switch did not accept the request.", kind: "error" };
    } else if (r.answer.message === "User clean upgrade_hold") {
      st.note = { text: "The prepared upgrade was cancelled.", kind: "info" };
    } else {
      st.note = { text: "No upgrade was being prepared any more.", kind: "info" };
    }
  } catch (e) {
    st.note = { text: "The switch could not be reached.", kind: "error" };
  }
  await poll();
}

$("upload-form").addEventListener("submit", startUpload);
$("upload-cancel").addEventListener("click", cancelUpload);
$("image-check").addEventListener("click", askUpgrade);
$("image-discard").addEventListener("click", discardImage);
$("confirm-continue").addEventListener("click", checkAndUpgrade);
$("confirm-cancel").addEventListener("click", () => $("confirm").close());
$("cancel-prepare").addEventListener("click", cancelPrepared);
$("schedule-refresh").addEventListener("click", refreshSchedule);
poll();
refreshSchedule();
setInterval(refreshSchedule, 5000);
