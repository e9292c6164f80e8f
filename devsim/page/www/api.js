// The page's requests to the switch: data.cgi's commands, the helper CGIs,
// manage.cgi and the REST service behind the web server. Every request
// that changes something carries "X-Requested-With: manage", which a form
// of another site cannot send.
"use strict";

const DATA_CGI = "/cgi-bin/data.cgi";
const MANAGE = "/cgi-bin/manage.cgi";
const PAGE_HEADER = { "X-Requested-With": "manage" };

export const uploadUrl = (kind) => DATA_CGI + "?" + kind;

// data.cgi's answer {"cgi_res": {...}}: the inner object, or null.
export function parseAnswer(text) {
  try {
    const doc = JSON.parse(text);
    if (doc && typeof doc.cgi_res === "object" && doc.cgi_res !== null) return doc.cgi_res;
  } catch (e) { /* falls through */ }
  return null;
}

// One of data.cgi's commands: {status, answer} (answer null when not 200 or unreadable).
export async function command(name) {
  const res = await fetch(DATA_CGI + "?" + name, { cache: "no-store" });
  if (res.status !== 200) return { status: res.status, answer: null };
  return { status: 200, answer: parseAnswer(await res.text()) };
}

export async function fetchText(url) {
  const res = await fetch(url, { cache: "no-store" });
  if (!res.ok) throw new Error(url + ": " + res.status);
  return res.text();
}

export async function getJson(url) {
  return JSON.parse(await fetchText(url));
}

// A POST of JSON to the REST service; throws unless it was taken (2xx).
export async function restPost(path, body, method) {
  const res = await fetch(path, {
    method: method || "POST",
    headers: Object.assign({ "Content-Type": "application/json" }, PAGE_HEADER),
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error("status " + res.status);
  return res;
}

// A POST with the page's header and no body (the helper CGIs' actions).
export function pagePost(url) {
  return fetch(url, { method: "POST", headers: PAGE_HEADER });
}

// One task change through manage.cgi: its {ok, message}.
export async function manage(fields) {
  const res = await fetch(MANAGE, {
    method: "POST",
    headers: Object.assign({ "Content-Type": "application/x-www-form-urlencoded" }, PAGE_HEADER),
    body: new URLSearchParams(fields).toString(),
  });
  let answer = null;
  try { answer = JSON.parse(await res.text()); } catch (e) { /* below */ }
  if (!answer || typeof answer.ok !== "boolean") return { ok: false, message: "The switch answered " + res.status + "." };
  return answer;
}
