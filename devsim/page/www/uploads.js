// The upload panel: a configuration file or a firmware image sent to
// data.cgi as a multipart post, with a progress bar fed by upload_status,
// and Cancel (also for an upload that runs from another tab or from before
// a reload). A chosen file is checked here first (size as the switch counts
// it, and for a firmware image its header: series, checksums), so that
// nothing is sent that the page knows to be wrong. Every message belongs to
// the attempt that made it and goes when the next one starts.
"use strict";

import { $, MIB, grouped, show, sizeText } from "./dom.js";
import { command, parseAnswer, uploadUrl } from "./api.js";
import { checkImageFile, printable } from "./image.js";
import { logEntry } from "./log.js";
import { holding, onRender, otherUpload, poll, render, st, upgradeRunning } from "./switch.js";

const CONFIG_LIMIT = MIB;          // data.cgi keeps configuration files up to 1 MiB (1048576 bytes)
// data.cgi refuses a request whose length less this many bytes is over its limit.
const REQUEST_ALLOWANCE = 200;
// The cancel stub removes a cancel file that no upload took after 2 s;
// this page's own uploads wait that long and a little more.
const CANCEL_WINDOW_MS = 2500;
const CANCEL_GRACE_MS = 1500;      // how long a cancelled upload may take to end by itself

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

export function setProgress(p) {
  $("upload-progress").value = p;
  $("upload-percent").textContent = p + "%";
}

// A new attempt elsewhere on the page (an upgrade): the last upload's messages go.
export function clearUploadMessages() {
  show($("upload-state"), "");
  $("upload-file").textContent = "";
  setProgress(0);
}

function limitText() {
  const d = st.device;
  if (d.limit_mb <= 0) return "Firmware images: none accepted (the switch's limit is " + d.limit_mb + " MiB).";
  return "Largest firmware image: " + d.limit_mb + " MiB (" + grouped(d.limit_mb * MIB) +
    " bytes); the switch counts the whole upload request, which is a few hundred bytes longer than the file, " +
    "and this page checks it the same way. Largest configuration file: 1 MiB (" + grouped(CONFIG_LIMIT) + " bytes).";
}

function renderUpload() {
  if (st.device) $("limits").textContent = limitText();
  $("config-note").hidden = selectedKind() !== "cfg_upload";
  // Once the switch keeps a configuration, the note that it kept none goes.
  if (st.device && st.device.config_stored) $("config-backup-note").textContent = "";
  if (st.upload && typeof st.percent === "number" && st.percent >= 0 && st.percent <= 100 &&
      st.percent > Number($("upload-progress").value) && !st.upload.cancelled) {
    setProgress(st.percent);
  }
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
export function refusalText(code, cancelledByUser) {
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

function uploaded(up, answer) {
  const state = $("upload-state");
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
    $("config-backup-note").textContent = "";
    logEntry(5, "Configuration file " + answer.file_name + " (" + answer.file_size + " bytes) uploaded.", "Config");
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
    const failure = answer ? uploadResultText(answer) : "The switch answered something this page cannot read.";
    if (failure) {
      setProgress(0);
      if (answer && answer.errCode === 5) st.cancelUntil = Date.now() + CANCEL_WINDOW_MS;
      show(state, failure, answer && answer.errCode === 5 && up.cancelled ? "info" : "error");
    } else {
      uploaded(up, answer);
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
  st.cancelAsked = false;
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
  xhr.open("POST", uploadUrl(kind));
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

async function downloadBackup(ev) {
  // Says so when the switch keeps no configuration yet, instead of saving an error page.
  ev.preventDefault();
  $("config-backup-note").textContent = "";
  const res = await fetch("/cgi-bin/config.cgi?check", { cache: "no-store" });
  if (res.ok) window.location.href = "/cgi-bin/config.cgi";
  else $("config-backup-note").textContent = "(the switch keeps no configuration yet)";
}

export function startUploads() {
  onRender(renderUpload);
  $("upload-form").addEventListener("submit", startUpload);
  $("file").addEventListener("change", fileChosen);
  document.querySelectorAll('input[name="kind"]').forEach((r) => r.addEventListener("change", fileChosen));
  $("upload-cancel").addEventListener("click", cancelUpload);
  $("config-backup").addEventListener("click", downloadBackup);
}
