// What every panel of the page uses to show things: elements by id, state
// lines, new elements and sizes in words. Everything that comes from the
// switch is shown as text (textContent), never as markup.
"use strict";

export const $ = (id) => document.getElementById(id);

// A state line: its text and its kind (busy, ok, info, error) as a class.
export function show(el, text, kind) {
  el.textContent = text;
  el.className = "state" + (kind ? " " + kind : "");
}

export function element(tag, text, cls) {
  const el = document.createElement(tag);
  if (text !== undefined) el.textContent = text;
  if (cls) el.className = cls;
  return el;
}

export function button(text, onClick, cls) {
  const b = element("button", text, cls);
  b.type = "button";
  b.addEventListener("click", onClick);
  return b;
}

export const MIB = 1048576;

// Thousands apart by a space that no line breaks at.
export const grouped = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, "\u00a0");

export function sizeText(bytes) {
  if (bytes >= MIB) return (bytes / MIB).toFixed(1) + " MiB (" + grouped(bytes) + " bytes)";
  return grouped(bytes) + " bytes";
}
