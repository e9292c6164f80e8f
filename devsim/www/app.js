// The switch's management page: uploads through data.cgi with a progress bar
// fed by polling upload_status, cancel, the firmware check, and a read-only
// view of the schedule. Everything that comes from outside (file names, the
// switch's messages, log entries) is shown with textContent, never as markup.
"use strict";

const CGI = "/cgi-bin/data.cgi";
const POLL_MS = 250;

const $ = (id) => document.getElementById(id);

function show(el, text, kind) {
  el.textContent = text;
  el.className = "state" + (kind ? " " + kind : "");
}

// Status lines with which data.cgi refuses an upload before it reads it.
function statusLineText(code, reason) {
  switch (code) {
    case 500: return "The switch could not read the form data.";
    case 590: {
      const m = /over limit (\d+) MB/.exec(reason || "");
      return "The file is too large for the switch" + (m ? " (limit " + m[1] + " MB)." : ".");
    }
    case 591: return "The upload was cancelled.";
    case 592: return "The switch is preparing an upgrade; no upload is possible until it ends or is cancelled.";
    case 593: return "Another upload is in progress; wait until it ends.";
    default: return "The switch answered with an unexpected status (" + code + (reason ? " " + reason : "") + ").";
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

// Reads the one JSON document data.cgi answers with.
function parseAnswer(text) {
  try {
    const doc = JSON.parse(text);
    if (doc && typeof doc.cgi_res === "object" && doc.cgi_res !== null) return doc.cgi_res;
  } catch (e) { /* falls through */ }
  return null;
}

async function command(name) {
  const res = await fetch(CGI + "?" + name, { cache: "no-store" });
  if (res.status !== 200) return { status: res.status, reason: res.statusText, answer: null };
  return { status: 200, answer: parseAnswer(await res.text()) };
}

// ---- upload ----------------------------------------------------------------

const upload = {
  xhr: null,
  timer: null,
  percent: 0,
  cancelled: false,
};

function setProgress(p) {
  upload.percent = p;
  $("upload-progress").value = p;
  $("upload-percent").textContent = p + "%";
}

function uploading(on) {
  $("upload-start").disabled = on;
  $("upload-cancel").disabled = !on;
  document.querySelectorAll('input[name="kind"]').forEach((r) => { r.disabled = on; });
  $("file").disabled = on;
}

async function pollStatus() {
  let r;
  try {
    r = await command("upload_status");
  } catch (e) {
    return;
  }
  if (!upload.xhr || !r.answer) return;
  const p = r.answer.rec_percent;
  if (p === 101) {
    show($("upload-state"), "The switch is preparing an upgrade.", "busy");
  } else if (p === 200) {
    show($("upload-state"), "Firmware is being uploaded to the switch by another way.", "busy");
  } else if (typeof p === "number" && p >= 0 && p <= 100 && p > upload.percent) {
    // The percentage only ever grows during one upload.
    setProgress(p);
  }
}

function stopPolling() {
  if (upload.timer) clearInterval(upload.timer);
  upload.timer = null;
}

function finishUpload(xhr, kind) {
  stopPolling();
  upload.xhr = null;
  uploading(false);
  const state = $("upload-state");
  if (xhr.status === 0) {
    show(state, upload.cancelled ? "The upload was cancelled." : "The connection to the switch was lost.", "error");
    return;
  }
  if (xhr.status !== 200) {
    show(state, statusLineText(xhr.status, xhr.statusText), "error");
    return;
  }
  const answer = parseAnswer(xhr.responseText);
  if (!answer) {
    show(state, "The switch answered something this page cannot read.", "error");
    return;
  }
  if (typeof answer.file_name === "string" && answer.file_name !== "") {
    $("upload-file").textContent = "File: " + answer.file_name + ", " + answer.file_size + " bytes";
  }
  const failure = uploadResultText(answer);
  if (failure) {
    show(state, failure, "error");
    return;
  }
  setProgress(100);
  if (kind === "image_upload") {
    show(state, "The firmware image was uploaded. Check it to start the upgrade.", "ok");
    $("image-check").disabled = false;
  } else {
    show(state, "The configuration file was uploaded.", "ok");
  }
}

function startUpload(ev) {
  ev.preventDefault();
  const file = $("file").files[0];
  const kind = document.querySelector('input[name="kind"]:checked').value;
  if (!file) {
    show($("upload-state"), "Choose a file first.", "error");
    return;
  }
  const form = new FormData();
  form.append("file", file, file.name);
  const xhr = new XMLHttpRequest();
  upload.xhr = xhr;
  upload.cancelled = false;
  setProgress(0);
  $("upload-file").textContent = "";
  $("image-check").disabled = true;
  show($("check-state"), "");
  show($("upload-state"), "Uploading " + file.name + " ...", "busy");
  uploading(true);
  xhr.open("POST", CGI + "?" + kind);
  xhr.onloadend = () => finishUpload(xhr, kind);
  xhr.send(form);
  upload.timer = setInterval(pollStatus, POLL_MS);
}

async function cancelUpload() {
  if (!upload.xhr) return;
  upload.cancelled = true;
  $("upload-cancel").disabled = true;
  show($("upload-state"), "Cancelling the upload ...", "busy");
  try {
    const r = await command("cancel_proc");
    if (r.status !== 200 || !r.answer) {
      show($("upload-state"), "The switch did not accept the cancel.", "error");
    }
  } catch (e) {
    show($("upload-state"), "The switch could not be reached to cancel.", "error");
  }
}

// ---- firmware --------------------------------------------------------------

async function checkImage() {
  const el = $("check-state");
  $("image-check").disabled = true;
  show(el, "Checking the image (this takes a few seconds) ...", "busy");
  let r;
  try {
    r = await command("image_check");
  } catch (e) {
    show(el, "The switch could not be reached.", "error");
    return;
  }
  if (r.status !== 200 || !r.answer) {
    show(el, r.status !== 200 ? statusLineText(r.status, r.reason) : "The switch answered something this page cannot read.", "error");
    return;
  }
  const a = r.answer;
  const msg = String(a.message || "");
  if (a.errCode === 4) {
    show(el, "The image was refused: it is damaged, not made for this switch, or its version is not allowed here.", "error");
  } else if (a.errCode === 0 && msg !== "") {
    show(el, "The image is valid: firmware version " + msg + ". The upgrade has started.", "ok");
  } else if (a.errCode === 0) {
    show(el, "There was no uploaded image to check; upload one first.", "error");
  } else {
    show(el, "The check failed (error " + a.errCode + ").", "error");
  }
}

async function cancelPrepared() {
  const el = $("prepare-state");
  let r;
  try {
    r = await command("cancel_upgrade_prepare");
  } catch (e) {
    show(el, "The switch could not be reached.", "error");
    return;
  }
  if (r.status !== 200 || !r.answer) {
    show(el, "The switch did not accept the request.", "error");
  } else if (r.answer.message === "User clean upgrade_hold") {
    show(el, "The prepared upgrade was cancelled.", "ok");
  } else {
    show(el, "No upgrade was being prepared.", "ok");
  }
}

// ---- schedule --------------------------------------------------------------

async function fetchText(url) {
  const res = await fetch(url, { cache: "no-store" });
  if (!res.ok) throw new Error(url + ": " + res.status);
  return res.text();
}

async function fetchJson(url) {
  return JSON.parse(await fetchText(url));
}

function renderPorts(list) {
  const box = $("ports");
  box.replaceChildren();
  for (const p of Array.isArray(list) ? list : []) {
    const cell = document.createElement("span");
    const on = p.enable === true;
    cell.className = on ? "on" : "off";
    cell.textContent = String(p.portNo) + " " + (on ? "on" : "off");
    cell.title = "port " + p.portNo + ": PoE power " + (on ? "on" : "off");
    box.appendChild(cell);
  }
}

function renderLog(entries) {
  const body = $("log").tBodies[0];
  body.replaceChildren();
  const list = Array.isArray(entries) ? entries.slice().reverse() : [];
  for (const e of list) {
    const row = document.createElement("tr");
    for (const v of [e.time, e.Priority, e.Type, e.Log]) {
      const td = document.createElement("td");
      td.textContent = v === undefined ? "" : String(v);
      row.appendChild(td);
    }
    body.appendChild(row);
  }
}

async function refreshSchedule() {
  const problems = [];
  const part = async (what, fn) => {
    try { await fn(); } catch (e) { problems.push(what); }
  };
  await Promise.all([
    part("tasks", async () => { $("tasks").textContent = await fetchText("/cgi-bin/schedule.cgi?tasks"); }),
    part("cron table", async () => { $("crontab").textContent = await fetchText("/cgi-bin/schedule.cgi?cron"); }),
    part("device script calls", async () => { $("calls").textContent = await fetchText("/cgi-bin/schedule.cgi?calls"); }),
    part("port states", async () => renderPorts(await fetchJson("/api/ports/poe"))),
    part("log", async () => renderLog(await fetchJson("/api/system/settings/log"))),
  ]);
  $("schedule-state").textContent = problems.length
    ? "Could not read: " + problems.join(", ") + "."
    : "Updated " + new Date().toLocaleTimeString() + ".";
}

$("upload-form").addEventListener("submit", startUpload);
$("upload-cancel").addEventListener("click", cancelUpload);
$("image-check").addEventListener("click", checkImage);
$("cancel-prepare").addEventListener("click", cancelPrepared);
$("schedule-refresh").addEventListener("click", refreshSchedule);
refreshSchedule();
setInterval(refreshSchedule, 5000);
