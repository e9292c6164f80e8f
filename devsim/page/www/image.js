// A firmware image file read in the browser before it is sent: its 64-byte
// header (big-endian) and both of its checksums, checked as the switch
// checks them, and the texts of a header made fit to show.
"use strict";

export const HEADER_SIZE = 64;

// The image checksum: the reflected CRC-32 table (polynomial 0xEDB88320),
// with the register starting at 0 and no final complement.
const TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

export function imageCrc(bytes) {
  let r = 0;
  for (let i = 0; i < bytes.length; i++) r = TABLE[(r ^ bytes[i]) & 0xff] ^ (r >>> 8);
  return r >>> 0;
}

// The text as it is when every character is printable ASCII, else "".
export function printable(text) {
  const s = String(text === undefined || text === null ? "" : text);
  return /^[\x20-\x7e]*$/.test(s) ? s : "";
}

// Dotted versions compared number by number (non-digits dropped): -1, 0, 1.
export function compareVersions(a, b) {
  const pa = String(a).split(".").filter((x) => x !== "").map((x) => parseInt(x.replace(/\D/g, "") || "0", 10));
  const pb = String(b).split(".").filter((x) => x !== "").map((x) => parseInt(x.replace(/\D/g, "") || "0", 10));
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const x = pa[i] || 0;
    const y = pb[i] || 0;
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}

const hex8 = (n) => "0x" + (n >>> 0).toString(16).padStart(8, "0");

function cString(bytes, start, end) {
  let s = "";
  for (let i = start; i < end && bytes[i] !== 0; i++) s += String.fromCharCode(bytes[i]);
  return s;
}

// {ok, text, version}: whether the switch of the given series (magic in
// hexadecimal, name) would take the file by its header and checksums.
export async function checkImageFile(file, seriesMagic, seriesName) {
  const what = "Choose the firmware image (.img) made for this switch's series" + (seriesName ? ", " + seriesName : "") + ".";
  if (file.size < HEADER_SIZE) {
    return { ok: false, text: "This file has no firmware image header: it is only " + file.size +
      " bytes long. " + what + " Nothing was sent." };
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  const view = new DataView(bytes.buffer, bytes.byteOffset, HEADER_SIZE);
  const magic = view.getUint32(0);
  const want = parseInt(String(seriesMagic || ""), 16);
  if (magic !== want) {
    const header = new Uint8Array(bytes.subarray(0, HEADER_SIZE));
    header.fill(0, 4, 8);
    const looksLikeHeader = imageCrc(header) === view.getUint32(4);
    return { ok: false, text: looksLikeHeader
      ? "This image is made for another series (magic number " + hex8(magic) + "; this switch takes " + hex8(want) +
        "). " + what + " Nothing was sent."
      : "This file has no firmware image header of this switch's series (no series magic " + hex8(want) +
        " at its start): it is no firmware image for it, or it is damaged. " + what + " Nothing was sent." };
  }
  const header = new Uint8Array(bytes.subarray(0, HEADER_SIZE));
  header.fill(0, 4, 8);
  if (imageCrc(header) !== view.getUint32(4)) {
    return { ok: false, text: "This image's header checksum does not hold: the image is damaged. Download it again. Nothing was sent." };
  }
  if (imageCrc(bytes.subarray(HEADER_SIZE)) !== view.getUint32(24)) {
    return { ok: false, text: "This image's data checksum does not hold: the image is damaged or cut short. Download it again. Nothing was sent." };
  }
  const module = cString(bytes, 32, 64);
  const version = printable(module.split("-")[1] || "");
  if (!version) {
    return { ok: false, text: "This image's header names no readable firmware version. " + what + " Nothing was sent." };
  }
  return { ok: true, version };
}
