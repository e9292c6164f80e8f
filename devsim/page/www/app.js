// The switch's management page: the device's state, uploads through data.cgi
// with a progress bar fed by upload_status, cancel, and the firmware upgrade
// with its header preview, confirmation and states up to the restart.
// A chosen file is checked here first (size as the switch counts it, and for
// a firmware image its header: series, checksums), so that nothing is sent
// or offered that the page knows to be wrong. Every message belongs to the
// attempt that made it and goes when the next one starts.
// Everything that comes from outside (file names, the switch's messages,
// header texts) is shown with textContent, never as markup.
"use strict";

import { logEntry, rebootAnswered, refreshSchedule, whenRebooted } from "./schedule.js";
import { localText, setSwitchClock, switchNow, zoneText } from "./clock.js";
import { checkImageFile, compareVersions, printable } from "./image.js";

const CGI = "/cgi-bin/data.cgi";
const MIB = 1048576;
const CONFIG_LIMIT = MIB;          // data.cgi keeps configuration files up to 1 MiB (1048576 bytes)
// data.cgi refuses a request whose length less this many bytes is over its limit.
const REQUEST_ALLOWANCE = 200;
const POLL_UPLOAD_MS = 200;        // upload_status while an upload runs
const POLL_UPGRADE_MS = 500;       // while an upgrade runs: its phases last seconds
const POLL_BUSY_MS = 1000;         // while a cancel settles or the switch does not answer
const POLL_IDLE_MS = 3000;
// The cancel stub removes a cancel file that no upload took after 2 s;
// this page's own uploads wait that long and a little more.
const CANCEL_WINDOW_MS = 2500;
const CANCEL_GRACE_MS = 1500;      // how long a cancelled upload may take to end by itself

const $ = (id) => document.getElementById(id);

function show(el, text, kind) {
  el.textContent = text;
  el.className = "state" + (kind ? " " + kind : "");
}

// Thousands apart by a space that no line breaks at.
const grouped = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, "\u00a0");

function sizeText(bytes) {
  if (bytes >= MIB) return (bytes / MIB).toFixed(1) + " MiB (" + grouped(bytes) + " bytes)";
  return grouped(bytes) + " bytes";
}

// ---- state -----------------------------------------------------------------

const st = {
  device: null,        // device.cgi's answer, null while the switch does not answer
  percent: null,       // upload_status: rec_percent
  image: null,         // image.cgi's answer
  upload: null,        // {xhr, kind, name, cancelled} of this page's upload
  foreignCancel: false,// this page cancelled an upload it did not start
  cancelUntil: 0,      // this page's uploads wait for its cancel file to go until then
  checking: false,     // image_check is running
  sawUpgrade: false,   // this page followed an upgrade
  rebooting: false,    // "asked" after this page asked for a restart, "down" once the switch went silent
  rebootFrom: undefined, // the web server's start time when the restart was asked for
  note: null,          // {text, kind} of the upgrade panel set by an action
  fileCheck: null,     // {file, kind, ok, text} of the chosen file
  checkedImage: null,  // the header of the image that went into image_check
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

// An upload that runs on the switch but not from this page (started
// before a reload, or in another tab).
function otherUpload() {
  return !st.upload && !!st.device && (st.device.uploading || st.percent === 200);
}

// The longest request data.cgi takes, in bytes: its limit plus the allowance.
function requestLimit() {
  return st.device.limit_mb * MIB + REQUEST_ALLOWANCE;
}

// Why an upload cannot start now, or null.
function uploadBlocker() {
  if (st.upload) return "";
  if (!st.device) return "The switch does not answer.";
  if (st.checking || upgradeRunning()) return "An upgrade is under way.";
  if (holding()) return "The switch is preparing an upgrade; cancel it or wait until it ends.";
  if (otherUpload()) return "Another upload is in progress; wait until it ends or cancel it.";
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
    setSwitchClock(st.device);
    // A new or vanished image, or an answer after silence: read its header again.
    if (!before || before.image_waiting !== st.device.image_waiting || (st.device.image_waiting && !st.image)) {
      await readImage();
    }
    // The restart is over once the switch answers after it went silent, or
    // answers with a later start of its web server (the silence may fall
    // between two polls).
    if (st.rebooting === "down" || (st.rebooting && st.rebootFrom !== undefined && st.device.web_started !== st.rebootFrom)) {
      st.rebooting = false;
      rebootAnswered();
      refreshSchedule();
    }
  } catch (e) {
    st.device = null;
    if (st.rebooting) st.rebooting = "down";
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
  const uploading = st.upload || otherUpload();
  // After a check passed, the upgrade script takes a moment to report its first state.
  const expecting = st.sawUpgrade && !["done", "cancelled"].includes(upgradeState());
  const busy = !st.device || st.checking || upgradeRunning() || holding() || st.rebooting || expecting ||
    Date.now() < st.cancelUntil || (st.device && st.device.cancel_pending);
  pollTimer = setTimeout(poll, uploading ? POLL_UPLOAD_MS : upgradeRunning() || expecting ? POLL_UPGRADE_MS
    : busy ? POLL_BUSY_MS : POLL_IDLE_MS);
}

// ---- rendering -------------------------------------------------------------

function setProgress(p) {
  $("upload-progress").value = p;
  $("upload-percent").textContent = p + "%";
}

function limitText() {
  const d = st.device;
  if (d.limit_mb <= 0) return "Firmware images: none accepted (the switch's limit is " + d.limit_mb + " MiB).";
  return "Largest firmware image: " + d.limit_mb + " MiB (" + grouped(d.limit_mb * MIB) +
    " bytes); the switch counts the whole upload request, which is a few hundred bytes longer than the file, " +
    "and this page checks it the same way. Largest configuration file: 1 MiB (" + grouped(CONFIG_LIMIT) + " bytes).";
}

function renderDevice() {
  const d = st.device;
  // While the switch does not answer, what it said last stays.
  $("device-state").textContent = d ? "" : "The switch does not answer; trying again.";
  if (d) {
    $("series").textContent = printable(d.series) || "(unknown)";
    $("running-version").textContent = printable(d.firmware) || "(unknown)";
    $("fell-back").textContent = d.boot && d.boot.fell_back ? "(fell back: " + printable(d.boot.fell_back) + ")" : "";
    $("clock").textContent = localText(switchNow());
    $("zone").textContent = "(" + zoneText() + ")";
    $("limits").textContent = limitText();
  }
  $("config-note").hidden = selectedKind() !== "cfg_upload";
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

// What is wrong with the waiting image, from its header; null when nothing.
function imageFault(im) {
  if (!im.magic_ok && !im.checksums_ok) {
    return "This file is no firmware image for this switch: its header is not valid (another kind of file, " +
      "random data, or a damaged image). It cannot be installed: discard it and upload the image made for series " +
      printable((st.device && st.device.series) || "") + ".";
  }
  if (!im.magic_ok) {
    return "This image is made for another series (magic number " + printable(im.magic) + "; this switch, " +
      printable((st.device && st.device.series) || "") + ", takes " + printable(im.series_magic) +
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

function renderUpgrade() {
  const state = upgradeState();
  // A running upgrade speaks for itself from here on.
  if (upgradeRunning()) st.note = null;
  const version = printable((st.device && st.device.upgrade && st.device.upgrade.version) || "");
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

function renderUpload() {
  const blocker = uploadBlocker();
  const fc = st.fileCheck;
  const fileBad = fc && !fc.ok;
  $("upload-start").disabled = blocker !== null || !!fileBad;
  const foreign = otherUpload();
  $("upload-cancel").disabled = st.upload ? st.upload.cancelled : !(foreign && st.device.uploading) || st.foreignCancel;
  const locked = !!st.upload;
  document.querySelectorAll('input[name="kind"]').forEach((r) => { r.disabled = locked; });
  $("file").disabled = locked;
  $("upload-note").textContent = blocker || "";
  show($("file-check"), fc ? fc.text : "", fc ? (fc.ok ? "ok" : "error") : "");
  // An upload of another page (or of this one before a reload): its progress.
  if (foreign && typeof st.percent === "number" && st.percent >= 0 && st.percent <= 100) {
    setProgress(st.percent);
    if (!st.foreignCancel) {
      show($("upload-state"), "An upload started elsewhere (another tab, or this page before it was reloaded) is running: " +
        st.percent + "%.", "busy");
    }
    st.sawForeign = true;
  } else if (foreign) {
    show($("upload-state"), "An upload of another program is in progress.", "busy");
    st.sawForeign = true;
  } else if (st.sawForeign && !st.upload) {
    st.sawForeign = false;
    st.foreignCancel = false;
    setProgress(0);
    show($("upload-state"), "The other upload has ended.", "info");
  }
}

function render() {
  renderDevice();
  renderUpload();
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
  $("cancel-prepare").disabled = !st.device || !holding() || st.checking ||
    ["flashing", "restarting"].includes(upgradeState());
  renderUpgrade();
}

// ---- the chosen file -------------------------------------------------------

function selectedKind() {
  return document.querySelector('input[name="kind"]:checked').value;
}

// The multipart body as the switch receives it: its length is what the
// switch's limit is checked against.
const BOUNDARY = "----SwitchPageFormBoundary7MA4YWxkTrZu0gW";

function formBody(file) {
  const name = file.name.replace(/["\r\n\\]/g, "_");
  const head = "--" + BOUNDARY + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
    "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  return new Blob([head, file, "\r\n--" + BOUNDARY + "--\r\n"]);
}

// Checks the chosen file as far as the page can: its size as the switch
// counts it, and a firmware image's header. Gives {ok, text}.
async function checkFile(file, kind) {
  if (!st.device) return { ok: false, text: "The switch does not answer; its limits are not known yet." };
  const what = kind === "cfg_upload" ? "configuration file" : "firmware image";
  if (file.size === 0) {
    return { ok: false, text: "The file " + file.name + " is empty. Choose the " + what + " itself; nothing was sent." };
  }
  if (kind === "cfg_upload") {
    if (file.size > CONFIG_LIMIT) {
      return { ok: false, text: "The file is " + sizeText(file.size) + "; the switch takes configuration files up to 1 MiB (" +
        grouped(CONFIG_LIMIT) + " bytes). Nothing was sent." };
    }
  }
  const body = formBody(file);
  if (body.size > requestLimit()) {
    const largest = requestLimit() - (body.size - file.size);
    return { ok: false, text: "The file is " + sizeText(file.size) + "; with this file name the switch takes files up to " +
      grouped(largest) + " bytes (its limit, " + st.device.limit_mb + " MiB, counts the whole request). Nothing was sent." };
  }
  if (kind === "image_upload") {
    const verdict = await checkImageFile(file, st.device.series_magic, printable(st.device.series));
    if (!verdict.ok) return verdict;
    return { ok: true, text: "Header read: firmware " + verdict.version + " for this switch's series, checksums hold." };
  }
  return { ok: true, text: "" };
}

let fileCheckRun = 0;

async function fileChosen() {
  const file = $("file").files[0];
  // A new choice starts a new attempt: the last one's messages go.
  show($("upload-state"), "");
  $("upload-file").textContent = "";
  if (!st.upload) setProgress(0);
  st.fileCheck = null;
  if (!file) {
    render();
    return;
  }
  const run = ++fileCheckRun;
  const kind = selectedKind();
  st.fileCheck = { file, kind, ok: false, text: "Reading the file …" };
  render();
  const verdict = await checkFile(file, kind);
  if (run !== fileCheckRun) return;
  st.fileCheck = { file, kind, ok: verdict.ok, text: verdict.text };
  render();
}

// ---- upload ----------------------------------------------------------------

// Status lines with which data.cgi refuses an upload before it reads it.
function refusalText(code, cancelledByUser) {
  switch (code) {
    case 500: return "The switch could not read the form data.";
    case 590: {
      const limit = st.device ? st.device.limit_mb : null;
      return "The file is too large for the switch" + (limit !== null ? ": its limit is " + limit + " MiB." : ".");
    }
    case 591: return cancelledByUser ? "The upload was cancelled."
      : "The switch refused the upload because a cancel (from this or another page) was still pending. Try again in a few seconds.";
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
    default: return "The switch reported error " + answer.errCode + (msg ? " (" + printable(msg) + ")" : "") + ".";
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
    setProgress(0);
    show(state, "The connection to the switch was lost.", "error");
  } else if (xhr.status !== 200) {
    setProgress(0);
    if (xhr.status === 591) st.cancelUntil = Date.now() + CANCEL_WINDOW_MS;
    show(state, refusalText(xhr.status, false), "error");
  } else {
    const answer = parseAnswer(xhr.responseText);
    if (!answer) {
      setProgress(0);
      show(state, "The switch answered something this page cannot read.", "error");
    } else {
      const failure = uploadResultText(answer);
      if (failure) {
        setProgress(0);
        if (answer.errCode === 5) st.cancelUntil = Date.now() + CANCEL_WINDOW_MS;
        show(state, failure, answer.errCode === 5 && up.cancelled ? "info" : "error");
      } else {
        if (typeof answer.file_name === "string" && answer.file_name !== "") {
          $("upload-file").textContent = "File: " + answer.file_name + ", " + sizeText(Number(answer.file_size) || 0);
        }
        setProgress(100);
        if (up.kind === "image_upload") {
          st.image = null;
          sessionStorage.setItem("imageName", answer.file_name);
          sessionStorage.setItem("imageSize", String(answer.file_size));
          st.note = null;
          show(state, "The firmware image was uploaded. Nothing is flashed yet: check its header below.", "ok");
          logEntry(5, "Firmware image " + answer.file_name + " (" + answer.file_size + " bytes) uploaded.", "Firmware");
        } else {
          show(state, "The configuration file was uploaded and replaces the one the switch kept.", "ok");
          logEntry(5, "Configuration file " + answer.file_name + " (" + answer.file_size + " bytes) uploaded.", "Config");
        }
      }
    }
  }
  render();
  poll();
}

async function startUpload(ev) {
  ev.preventDefault();
  if (uploadBlocker() !== null) return;
  const file = $("file").files[0];
  const kind = selectedKind();
  const state = $("upload-state");
  // A new attempt: the messages of the last one go.
  st.note = null;
  $("upload-file").textContent = "";
  setProgress(0);
  if (!file) {
    show(state, "Choose a file first.", "error");
    return;
  }
  // Refused here, before anything is sent (checked when chosen, or now).
  const fc = st.fileCheck;
  const verdict = fc && fc.file === file && fc.kind === kind && fc.text !== "Reading the file …" ? fc
    : await checkFile(file, kind);
  st.fileCheck = { file, kind, ok: verdict.ok, text: verdict.text };
  if (!verdict.ok) {
    show(state, "");
    render();
    return;
  }
  if (uploadBlocker() !== null) return;
  const xhr = new XMLHttpRequest();
  st.upload = { xhr, kind, cancelled: false };
  show(state, "Uploading " + file.name + " …", "busy");
  xhr.open("POST", CGI + "?" + kind);
  xhr.setRequestHeader("Content-Type", "multipart/form-data; boundary=" + BOUNDARY);
  xhr.onloadend = () => finishUpload(xhr);
  xhr.send(formBody(file));
  render();
  poll();
}

async function cancelUpload() {
  const up = st.upload;
  if (up && up.cancelled) return;
  if (up) up.cancelled = true;
  else st.foreignCancel = true;
  render();
  show($("upload-state"), "Cancelling the upload …", "busy");
  try {
    const r = await command("cancel_proc");
    if (r.status !== 200 || !r.answer) show($("upload-state"), "The switch did not accept the cancel.", "error");
  } catch (e) {
    show($("upload-state"), "The switch could not be reached to cancel.", "error");
  }
  if (!up) return;
  // The switch ends the upload itself; should its answer not come, the page
  // stops sending.
  setTimeout(() => { if (st.upload === up) up.xhr.abort(); }, CANCEL_GRACE_MS);
}

// ---- firmware --------------------------------------------------------------

function askUpgrade() {
  if (!st.image || imageFault(st.image)) return;
  // A new attempt: the upload's and the last check's messages go.
  show($("upload-state"), "");
  $("upload-file").textContent = "";
  setProgress(0);
  st.note = null;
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

// Which check refused the image, as far as the switch's state tells.
function refusalReason(image, callsBefore, callsAfter) {
  const d = st.device || {};
  const version = image ? printable(image.version) : "";
  const fresh = callsAfter.slice(Math.max(0, commonPrefix(callsBefore, callsAfter)));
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

function commonPrefix(a, b) {
  // calls.log only grows: the new lines are those behind the old tail's last line.
  if (!a.length) return 0;
  const last = a[a.length - 1];
  const i = b.lastIndexOf(last);
  return i < 0 ? 0 : i + 1;
}

async function callsTail() {
  try {
    const res = await fetch("/cgi-bin/schedule.cgi?calls", { cache: "no-store" });
    return (await res.text()).split("\n").filter((l) => l !== "");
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

// Discarding removes the waiting image; it is no cancel, and leaves no
// cancel file behind that would refuse the next upload.
async function discardImage() {
  st.note = null;
  try {
    const res = await fetch("/cgi-bin/image.cgi?discard", { method: "POST", headers: { "X-Requested-With": "manage" } });
    const answer = await res.json();
    st.note = answer.discarded ? { text: "The uploaded image was discarded.", kind: "info" }
      : { text: printable(answer.message || "") || "There was no uploaded image to discard.", kind: answer.discarded === false && answer.message ? "error" : "info" };
    if (answer.discarded) logEntry(5, "Uploaded firmware image discarded.", "Firmware");
  } catch (e) {
    st.note = { text: "The switch could not be reached.", kind: "error" };
  }
  st.image = null;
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

whenRebooted(() => {
  st.rebooting = "asked";
  st.rebootFrom = st.device ? st.device.web_started : undefined;
  setTimeout(poll, 500);
});

$("upload-form").addEventListener("submit", startUpload);
$("file").addEventListener("change", fileChosen);
document.querySelectorAll('input[name="kind"]').forEach((r) => r.addEventListener("change", fileChosen));
$("upload-cancel").addEventListener("click", cancelUpload);
$("image-check").addEventListener("click", askUpgrade);
$("image-discard").addEventListener("click", discardImage);
$("confirm-continue").addEventListener("click", confirmed);
$("confirm-cancel").addEventListener("click", () => $("confirm").close());
$("confirm-again-continue").addEventListener("click", checkAndUpgrade);
$("confirm-again-cancel").addEventListener("click", () => $("confirm-again").close());
$("cancel-prepare").addEventListener("click", cancelPrepared);
$("schedule-refresh").addEventListener("click", refreshSchedule);
$("config-backup").addEventListener("click", async (ev) => {
  // Says so when the switch keeps no configuration yet, instead of saving an error page.
  ev.preventDefault();
  $("config-backup-note").textContent = "";
  const res = await fetch("/cgi-bin/config.cgi?check", { cache: "no-store" });
  if (res.ok) window.location.href = "/cgi-bin/config.cgi";
  else $("config-backup-note").textContent = "(the switch keeps no configuration yet)";
});
poll().then(refreshSchedule);
// The schedule is read again every few seconds, but not while an upload,
// a check or an upgrade runs: then the polls of their state come first.
setInterval(() => {
  if (!st.upload && !st.checking && !upgradeRunning() && !holding() && !otherUpload()) refreshSchedule();
}, 5000);
