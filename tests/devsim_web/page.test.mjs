// Drives the management page of a running emulated switch in Chromium, one
// test per flow.
//
// Environment (set by browser_test.sh):
//   SWITCH_URL     the page, e.g. http://127.0.0.1:8080/
//   FIRMWARE_IMG   a valid firmware image for the switch; its version is FIRMWARE_VERSION
//   BIG_IMG        a larger image (about 12 MiB) for the cancelled upload
//   CONFIG_BIG     a configuration file of 1 MiB + 1 byte
//   CONFIG_ODD     a small configuration file whose name holds markup
//   OLD_IMG        a valid image of firmware 1.0.1 (older than FIRMWARE_VERSION)
//   OTHER_SERIES_IMG  an image made for another series (magic 09600001)
//   INCOMPATIBLE_IMG  an image whose own compatibility script refuses it
//   BAD_FILES      empty.img, random.img, damaged.img, empty.cfg
//   WORK           a scratch folder for files the test makes
//   ARTIFACTS      where the screenshots go
//   SWITCH_SHELL   devsim/shell (or devsim/system/shell), and SWITCH_STATE its --state folder
//   UPGRADE_FLOW   the upgrade stub's phases in seconds (longer on the whole switch, whose polls are slower)
//   RESTART_SECONDS  how long a restart may take until the page answers again (default 60)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, mkdirSync, writeFileSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { chromium } from "playwright-core";
import { imageCrc } from "../../devsim/page/www/image.js";

const env = process.env;
const url = env.SWITCH_URL;
const restartMs = Number(env.RESTART_SECONDS || 60) * 1000;
const artifacts = env.ARTIFACTS;
mkdirSync(artifacts, { recursive: true });

let context, page, profile;
const pageErrors = [];

before(async () => {
  profile = mkdtempSync(join(tmpdir(), "devsim-chromium-"));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--no-first-run",
    ],
    viewport: { width: 1280, height: 1300 },
    acceptDownloads: true,
  });
  page = context.pages()[0] || (await context.newPage());
  page.setDefaultTimeout(30000);
  page.on("pageerror", (e) => pageErrors.push(e));
  sampleTasks();
});

after(async () => {
  if (context) await context.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
  assert.deepEqual(pageErrors, [], "the page raised no script error");
});

async function shot(name) {
  await page.screenshot({ path: join(artifacts, name + ".png"), fullPage: true });
}

function onSwitch(command) {
  execFileSync(env.SWITCH_SHELL, ["--state", env.SWITCH_STATE, "-c", command], { stdio: "inherit" });
}

// Puts a host file into the switch at `dest`, which sees none of the host's
// files in the whole switch: in base64, in pieces that fit one command line.
function putOnSwitch(file, dest) {
  const data = readFileSync(file).toString("base64");
  onSwitch(`: > '${dest}.part'`);
  for (let at = 0; at < data.length; at += 65536) {
    onSwitch(`printf %s '${data.slice(at, at + 65536)}' | base64 -d >> '${dest}.part'`);
  }
  onSwitch(`mv '${dest}.part' '${dest}'`);
}

// The tasks of a configured switch that the flows read and run: the quick
// emulation starts with these (devsim/quick/switch-init), the whole switch
// with none; a task that is there already stays as it is. The last one fires
// two minutes from now, in UTC, the zone of both emulations when they start.
function sampleTasks() {
  const soon = new Date(Date.now() + 120000);
  onSwitch("shown=$(Tasktimer show); " + [
    "poe-off-night 1 6 00:11:22:33:44:55 ffffffff,fffff ffffffff,fffff 0:23:1:1:7f",
    "poe-on-morning 1 5 00:11:22:33:44:55 0,0 ffffffff,fffff 0:7:1:1:3e",
    "reboot-monthly 1 7 00:11:22:33:44:55 0,0 0,0 30:3:1:2:fff",
    `reset-cameras 1 4 00:11:22:33:44:55 f,0 f,0 ${soon.getUTCMinutes()}:${soon.getUTCHours()}:1:1:7f`,
  ].map((task) => `printf '%s\\n' "$shown" | grep -q '^${task.split(" ")[0]} ' || Tasktimer add ${task} > /dev/null`)
    .join("; "));
}

// Texts with their no-break spaces read as spaces.
const text = async (sel) => (await page.textContent(sel)).replace(/\u00a0/g, " ");
const waitText = (sel, re, timeout) =>
  page.waitForFunction(([s, r]) => new RegExp(r).test(document.querySelector(s).textContent.replace(/\u00a0/g, " ")),
    [sel, re.source], { timeout: timeout || 30000 });

// Loads the page and waits until it has read the switch's state.
async function open() {
  await page.goto(url);
  await waitText("#running-version", /\d/);
}

// Chooses the file and waits for the page's own check of it.
async function choose(kind, file) {
  await page.check(`input[name="kind"][value="${kind}"]`);
  await page.setInputFiles("#file", []);
  await page.setInputFiles("#file", file);
  await page.waitForFunction(() => !/^Reading/.test(document.getElementById("file-check").textContent));
}

async function chooseAndUpload(kind, file) {
  await choose(kind, file);
  await page.click("#upload-start");
}

// The upload state once the upload has ended (Cancel is off again).
async function uploadOutcome() {
  await page.waitForFunction(() => !/^$|Uploading|Cancelling/.test(document.getElementById("upload-state").textContent)
    && document.getElementById("upload-cancel").disabled, null, { timeout: 60000 });
  return {
    text: await text("#upload-state"),
    cls: await page.getAttribute("#upload-state", "class"),
    percent: Number(await page.getAttribute("#upload-progress", "value")),
  };
}

async function uploadImage() {
  await page.waitForSelector("#upload-start:not([disabled])");
  await chooseAndUpload("image_upload", env.FIRMWARE_IMG);
  const done = await uploadOutcome();
  assert.equal(done.text, "The firmware image was uploaded. Nothing is flashed yet: check its header below.");
  await page.waitForSelector("#image-info:not([hidden])");
}

test("the page shows the switch, its limits and the schedule in words, also 400 px wide", async () => {
  await open();
  assert.equal(await text("#series"), "MAV-RTL93xx");
  assert.equal(await text("#running-version"), "1.0.2");
  assert.match(await text("#limits"), /Largest firmware image: 30 MiB \(31 457 280 bytes\).*whole upload request.*configuration file: 1 MiB \(1 048 576 bytes\)/);
  assert.match(await text("#clock"), /^\d{4}-\d\d-\d\d \d\d:\d\d$/);
  // The whole switch's boot writes a time configuration of all zeros: UTC, set.
  assert.match(await text("#zone"), /^\(UTC\+00:00(, no time zone set)?\)$/);
  assert.equal(await page.getAttribute("#upload-progress", "aria-label"), "Upload progress");
  assert.equal(await page.isHidden("#image-info"), true);
  assert.equal(await page.isDisabled("#cancel-prepare"), true);
  await page.waitForFunction(() => document.querySelectorAll("#ports button").length === 52);
  await page.waitForFunction(() => document.querySelectorAll("#tasks li").length >= 4);
  const tasks = await page.$$eval("#tasks li", (items) => items.map((li) => ({
    name: li.querySelector(".task-name").textContent,
    sentence: li.querySelector(".sentence").textContent,
    macs: li.querySelector(".macs").textContent,
    cron: li.querySelector("details pre").textContent,
    folded: !li.querySelector("details").open,
  })));
  const byName = Object.fromEntries(tasks.map((t) => [t.name, t]));
  assert.equal(byName["poe-off-night"].sentence, "All ports (1–52): power off, daily 23:00 local time");
  assert.equal(byName["poe-on-morning"].sentence, "All ports (1–52): power on, Monday to Friday 07:00 local time");
  assert.equal(byName["reboot-monthly"].sentence, "The switch: reboot, on day 1 of every month, 03:30 local time");
  assert.match(byName["reset-cameras"].sentence, /^Ports 1–4: power reset, daily \d\d:\d\d local time$/);
  assert.equal(byName["poe-off-night"].macs, "MAC list: 00:11:22:33:44:55");
  assert.equal(byName["reboot-monthly"].cron.split("\n").length, 12);
  assert.match(byName["poe-off-night"].cron, /^0 23 \* \* 0,1,2,3,4,5,6 Tasktimer exec 'poe-off-night' 0$/);
  assert.ok(tasks.every((t) => t.folded), "cron lines are folded");
  await shot("01-loaded");
  await page.setViewportSize({ width: 400, height: 900 });
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 400, "no sideways scrolling at 400 px");
  // No word of the log is split at 400 px: each cell is at least as wide as its longest word.
  onSwitch("Tasktimer exec reset-cameras");
  await page.click("#schedule-refresh");
  await waitText("#log", /notice/);
  const split = await page.$$eval("#log td, #log th", (cells) => cells.filter((c) => {
    if (/\s/.test(c.textContent.trim())) return false;
    const r = document.createRange();
    r.selectNodeContents(c);
    return new Set([...r.getClientRects()].map((x) => Math.round(x.top))).size > 1;
  }).map((c) => c.textContent));
  assert.deepEqual(split, [], "one-word log cells stay on one line");
  await shot("02-400px");
  await page.setViewportSize({ width: 1280, height: 1300 });
  // The sample task resets ports 1-4 by itself two minutes after the start;
  // later flows switch those ports and must not meet it.
  onSwitch("Tasktimer del reset-cameras");
});

test("a firmware upgrade shows the image's header, asks, and follows the switch through its restart", async () => {
  // The whole switch under full emulation answers a poll more slowly: its
  // test asks for a longer preparation, so that a poll falls inside it.
  onSwitch(`echo '${env.UPGRADE_FLOW || "3 2 2"}' > /tmp/devsim/upgrade_flow`);
  await open();
  await uploadImage();
  // The header, read before anything is flashed; a reload keeps it checkable.
  await page.reload();
  await page.waitForSelector("#image-info:not([hidden])");
  const header = await text("#image-header");
  assert.match(header, /ModuleIMG-1\.0\.3-2/);
  assert.match(header, new RegExp("Version" + env.FIRMWARE_VERSION.replace(/\./g, "\\.")));
  assert.match(header, /Magic number0x4d563933 \(this switch's series\)/);
  assert.match(header, /Checksumsheader and data checksums hold/);
  assert.match(header, /FileMAV-RTL93xx\.img/);
  assert.equal(await page.isEnabled("#image-check"), true);
  assert.equal(await text("#image-check"), "Check and upgrade…");
  // The confirmation: Cancel leaves everything as it was.
  await page.click("#image-check");
  await page.waitForSelector("#confirm[open]");
  assert.equal(await text("#confirm-version"), env.FIRMWARE_VERSION);
  assert.equal(await text("#confirm-running"), "1.0.2");
  await shot("03-confirm");
  await page.click("#confirm-cancel");
  assert.equal(await page.isHidden("#confirm"), true);
  assert.equal(await page.isEnabled("#image-check"), true);
  // Continue: checked, prepared, flashed, restarted, answering with the new version.
  await page.click("#image-check");
  await page.click("#confirm-continue");
  await waitText("#upgrade-state", /^Preparing the upgrade to firmware 1\.0\.3/);
  assert.equal(await page.isVisible("#upgrade-warning"), true);
  assert.equal(await page.isDisabled("#upload-start"), true);
  await shot("04-preparing");
  await waitText("#upgrade-state", /^Writing firmware 1\.0\.3 to flash/);
  assert.equal(await page.isDisabled("#cancel-prepare"), true);
  await waitText("#upgrade-state", /restarting/);
  assert.equal(await page.isVisible("#upgrade-warning"), true);
  assert.equal(await page.isDisabled("#cancel-prepare"), true);
  await shot("05-restarting");
  await waitText("#upgrade-state", /^The switch answers again and runs firmware 1\.0\.3\.$/, restartMs);
  assert.equal(await text("#running-version"), "1.0.3");
  assert.equal(await page.isVisible("#upgrade-warning"), false);
  assert.equal(await page.isHidden("#image-info"), true);
  await page.waitForSelector("#upload-start:not([disabled])");
  await shot("06-upgraded");
});

test("a prepared upgrade is shown after a reload and can be cancelled", async () => {
  onSwitch("echo '30 2 2' > /tmp/devsim/upgrade_flow");
  await open();
  await uploadImage();
  await page.click("#image-check");
  await page.click("#confirm-continue");
  // The same version as the one running: asked once more, naming both.
  await page.waitForSelector("#confirm-again[open]");
  assert.equal(await text("#confirm-again-text"), "The switch runs firmware 1.0.3 already. Install firmware 1.0.3 again?");
  await page.click("#confirm-again-continue");
  await waitText("#upgrade-state", /^Preparing the upgrade/);
  await page.reload();
  await waitText("#upgrade-state", /^Preparing the upgrade to firmware 1\.0\.3\. It can still be cancelled\.$/);
  await page.waitForSelector("#cancel-prepare:not([disabled])");
  assert.equal(await page.isDisabled("#upload-start"), true);
  assert.match(await text("#upload-note"), /preparing an upgrade|upgrade is under way/);
  await shot("07-prepared-after-reload");
  await page.click("#cancel-prepare");
  await waitText("#upgrade-state", /^The prepared upgrade was cancelled; the switch keeps firmware 1\.0\.3\.$/);
  await page.waitForSelector("#upload-start:not([disabled])");
  assert.equal(await page.isDisabled("#cancel-prepare"), true);
  assert.equal(await text("#running-version"), "1.0.3", "the running firmware stays");
  await shot("08-prepared-cancelled");
});

test("an image of plain text is not called valid, and each cancel of its prepared upgrade is said", async () => {
  onSwitch("echo '30 2 2' > /tmp/devsim/upgrade_flow");
  const textImage = imageOf(join(env.WORK, "notes.img"), Buffer.from("These are notes, not firmware.\n"), "1.0.9");
  for (let round = 1; round <= 3; round++) {
    await open();
    await page.waitForSelector("#upload-start:not([disabled])");
    await chooseAndUpload("image_upload", textImage);
    assert.match((await uploadOutcome()).text, /^The firmware image was uploaded/);
    await page.waitForSelector("#image-info:not([hidden])");
    await page.click("#image-check");
    await page.click("#confirm-continue");
    await waitText("#upgrade-state", /^Preparing the upgrade to firmware 1\.0\.9/);
    assert.equal(await text("#upgrade-state"), "Preparing the upgrade to firmware 1.0.9 (the switch checked its header, " +
      "series and checksums). It can still be cancelled.", "what was checked, not \"valid\"");
    if (round === 1) await shot("25-text-image-preparing");
    await page.click("#cancel-prepare");
    await waitText("#upgrade-state", /^(?!Preparing)/);
    // Every poll from here on says what became of the upgrade, until and
    // after the switch reports it cancelled.
    const final = "The prepared upgrade was cancelled; the switch keeps firmware " + (await text("#running-version")) + ".";
    const seen = [];
    const until = Date.now() + 20000;
    let after = 0;
    while (Date.now() < until && after < 10) {
      seen.push(await text("#upgrade-state"));
      if (seen[seen.length - 1] === final) after++;
      await page.waitForTimeout(100);
    }
    assert.deepEqual([...new Set(seen)].filter((t) => t !== final && t !== "Cancelling the prepared upgrade …"), [],
      "round " + round);
    assert.equal(seen[seen.length - 1], final, "round " + round);
  }
});

test("after a cancel, uploads wait for the switch to finish it", async () => {
  await open();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Network.enable");
  // About 12 seconds for the large image: slow enough to cancel midway.
  await cdp.send("Network.emulateNetworkConditions", {
    offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: 1 << 20,
  });
  await chooseAndUpload("image_upload", env.BIG_IMG);
  await page.waitForFunction(() => Number(document.getElementById("upload-progress").value) >= 5);
  assert.equal(await page.isDisabled("#upload-start"), true);
  await shot("09-upload-running");
  await page.click("#upload-cancel");
  const done = await uploadOutcome();
  await cdp.send("Network.emulateNetworkConditions", {
    offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1,
  });
  assert.equal(done.text, "The upload was cancelled.");
  assert.doesNotMatch(done.cls, /error/);
  assert.equal(done.percent, 0);
  // The cancel window: Upload stays off and says why, then comes back.
  assert.equal(await page.isDisabled("#upload-start"), true);
  assert.match(await text("#upload-note"), /still finishing a cancel/);
  await shot("10-upload-cancelled");
  await page.waitForSelector("#upload-start:not([disabled])", { timeout: 15000 });
  // The next upload is not refused by the earlier cancel; odd names stay text.
  await chooseAndUpload("cfg_upload", env.CONFIG_ODD);
  const next = await uploadOutcome();
  assert.equal(next.text, "The configuration file was uploaded and replaces the one the switch kept.");
  assert.match(await text("#upload-file"), /File: <img src=x onerror=alert\(1\)>\.cfg, 12 bytes/);
  assert.equal(await page.locator("#upload-file img").count(), 0);
  // A cancel refusal that this page did not cause says so in words.
  await page.route("**/data.cgi?cfg_upload", (route) => route.fulfill({ status: 591, body: "" }));
  await chooseAndUpload("cfg_upload", env.CONFIG_ODD);
  const refused = await uploadOutcome();
  await page.unroute("**/data.cgi?cfg_upload");
  assert.equal(refused.text,
    "The switch refused the upload because a cancel (from this or another page) was still pending. Try again in a few seconds.");
  assert.equal(await page.isDisabled("#upload-start"), true);
});

// An image of this switch's series with a good header around `payload`.
function imageOf(path, payload, version) {
  const bytes = Buffer.concat([Buffer.alloc(64), payload]);
  bytes.writeUInt32BE(0x4d563933, 0);
  bytes.writeUInt32BE(Math.floor(Date.now() / 1000), 8);
  bytes.writeUInt32BE(payload.length, 12);
  bytes.write("Velmar", 16, "latin1");
  bytes.write("IMG-" + version + "-2", 32, "latin1");
  bytes.writeUInt32BE(imageCrc(bytes.subarray(64)), 24);
  bytes.writeUInt32BE(imageCrc(bytes.subarray(0, 64)), 4);
  writeFileSync(path, bytes);
  return path;
}

// An image of exactly `size` bytes with a good header for this switch.
function imageOfSize(path, size, version) {
  const payload = Buffer.alloc(size - 64);
  for (let i = 0; i < payload.length; i++) payload[i] = ((i + 64) * 7) & 0xff;
  return imageOf(path, payload, version);
}

test("files over a limit are refused before they are sent, at the limit the switch applies", async () => {
  onSwitch("echo 1 > /tmp/cgi/data_cgi_file_size_limit");
  const sent = [];
  const onRequest = (r) => { if (/data\.cgi\?(image|cfg)_upload/.test(r.url())) sent.push(r.url()); };
  page.on("request", onRequest);
  try {
    await open();
    await waitText("#limits", /Largest firmware image: 1 MiB \(1 048 576 bytes\)/);
    await page.waitForSelector("#upload-start:not([disabled])");
    await choose("image_upload", env.BIG_IMG);
    assert.match(await text("#file-check"),
      /^The file is 12\.\d MiB \(\d+ \d+ \d+ bytes\); with this file name the switch takes files up to [\d ]+ bytes \(its limit, 1 MiB, counts the whole request\)\. Nothing was sent\.$/);
    assert.equal(await page.isDisabled("#upload-start"), true);
    await page.check('input[name="kind"][value="cfg_upload"]');
    await page.setInputFiles("#file", env.CONFIG_BIG);
    await waitText("#file-check", /takes configuration files/);
    assert.equal(await text("#file-check"),
      "The file is 1.0 MiB (1 048 577 bytes); the switch takes configuration files up to 1 MiB (1 048 576 bytes). Nothing was sent.");
    await shot("11-refused-before-sending");
    // The boundary, as the switch counts it: the request less 200 bytes. A
    // file of exactly the stated limit is too long; the largest the page
    // names passes the page and the switch, one byte more is refused here.
    const exact = imageOfSize(join(env.WORK, "edge.img"), 1048576, "1.0.9");
    await page.check('input[name="kind"][value="image_upload"]');
    await page.setInputFiles("#file", exact);
    await waitText("#file-check", /Nothing was sent/);
    const largest = Number(/files up to ([\d ]+) bytes/.exec(await text("#file-check"))[1].replace(/ /g, ""));
    assert.ok(largest < 1048576 + 200 && largest > 1048576 - 200, "largest file " + largest);
    imageOfSize(join(env.WORK, "edge.img"), largest + 1, "1.0.9");
    await page.setInputFiles("#file", []);
    await page.setInputFiles("#file", join(env.WORK, "edge.img"));
    await waitText("#file-check", new RegExp("files up to " + String(largest).replace(/\B(?=(\d{3})+(?!\d))/g, " ")));
    assert.deepEqual(sent, []);
    imageOfSize(join(env.WORK, "edge.img"), largest, "1.0.9");
    await page.setInputFiles("#file", []);
    await page.setInputFiles("#file", join(env.WORK, "edge.img"));
    await waitText("#file-check", /^Header read: firmware 1\.0\.9/);
    await page.click("#upload-start");
    const done = await uploadOutcome();
    assert.equal(done.text, "The firmware image was uploaded. Nothing is flashed yet: check its header below.");
    await page.waitForSelector("#image-info:not([hidden])");
    await page.click("#image-discard");
    await waitText("#upgrade-state", /^The uploaded image was discarded\.$/);
    // Should the switch refuse the size itself (its limit changed meanwhile), the page names the limit.
    await page.route("**/data.cgi?image_upload", (route) => route.fulfill({ status: 590, body: "" }));
    await chooseAndUpload("image_upload", join(env.WORK, "edge.img"));
    const refused = await uploadOutcome();
    await page.unroute("**/data.cgi?image_upload");
    assert.equal(refused.text, "The file is too large for the switch: its limit is 1 MiB.");
    assert.equal(refused.percent, 0, "no full bar under an error");
  } finally {
    page.off("request", onRequest);
    onSwitch("rm -f /tmp/cgi/data_cgi_file_size_limit");
  }
});

test("schedule tasks run by hand reach the REST service and show on the page", async () => {
  await open();
  onSwitch("Tasktimer exec poe-off-night");
  await page.click("#schedule-refresh");
  await page.waitForFunction(() => document.querySelectorAll("#ports button.off").length === 52);
  // The log entry is a request of its own and may land after the ports
  // changed; the page's own refresh (every 5 s) brings it in.
  await waitText("#log", /Port 1-52 power off as scheduled\./);
  await shot("12-ports-off");
  onSwitch("Tasktimer exec poe-on-morning");
  await page.click("#schedule-refresh");
  await page.waitForFunction(() => document.querySelectorAll("#ports button.on").length === 52);
  await waitText("#log", /Port 1-52 power on as scheduled\./);
});

test("files the page knows to be wrong are refused with the reason, and never offered for the upgrade", async () => {
  const sent = [];
  const onRequest = (r) => { if (/data\.cgi\?(image|cfg)_upload/.test(r.url())) sent.push(r.url()); };
  page.on("request", onRequest);
  try {
    await open();
    await page.waitForSelector("#upload-start:not([disabled])");
    const cases = [
      ["image_upload", "empty.img", /^The file empty\.img is empty\. Choose the firmware image itself; nothing was sent\.$/],
      ["image_upload", "random.img", /^This file has no firmware image header of this switch's series \(no series magic 0x4d563933 at its start\)/],
      ["image_upload", "damaged.img", /^This image's data checksum does not hold: the image is damaged or cut short\. Download it again\./],
      ["cfg_upload", "empty.cfg", /^The file empty\.cfg is empty\. Choose the configuration file itself; nothing was sent\.$/],
    ];
    for (const [kind, name, want] of cases) {
      await choose(kind, join(env.BAD_FILES, name));
      assert.match(await text("#file-check"), want, name);
      assert.equal(await page.isDisabled("#upload-start"), true, name + ": Upload is off");
    }
    await choose("image_upload", env.OTHER_SERIES_IMG);
    assert.match(await text("#file-check"),
      /^This image is made for another series \(magic number 0x09600001; this switch takes 0x4d563933\)\. Choose the firmware image \(\.img\) made for this switch's series, MAV-RTL93xx\. Nothing was sent\.$/);
    await shot("13-other-series-refused");
    assert.deepEqual(sent, [], "nothing was sent");
  } finally {
    page.off("request", onRequest);
  }
  // Wrong images that reach the switch another way are shown, never offered.
  for (const file of [env.OTHER_SERIES_IMG, join(env.BAD_FILES, "random.img"), join(env.BAD_FILES, "damaged.img")]) {
    putOnSwitch(file, "/tmp/Firmware.img");
    await open();
    await page.waitForSelector("#image-info:not([hidden])");
    assert.equal(await page.isHidden("#image-check"), true, file + ": no Check and upgrade");
    assert.match(await text("#image-verdict"), file.endsWith("random.img") ? /^This file is no firmware image for this switch/
      : file.endsWith("damaged.img") ? /^This image is damaged/ : /^This image is made for another series/);
    const header = await text("#image-header");
    assert.match(header, /^[\x20-\x7e\u2013]*$/, "the header shows printable text only: " + JSON.stringify(header));
    if (file.endsWith("random.img")) await shot("14-random-data-waiting");
    await page.click("#image-discard");
    await waitText("#upgrade-state", /discarded/);
    // Discarding is no cancel: the next upload may start at once.
    await page.waitForSelector("#upload-start:not([disabled])", { timeout: 5000 });
    assert.equal(await text("#upload-note"), "");
  }
});

test("a downgrade or the same version asks once more naming both; a refusal names the check", async () => {
  await open();
  const running = await text("#running-version");
  await choose("image_upload", env.OLD_IMG);
  await page.click("#upload-start");
  const done = await uploadOutcome();
  assert.match(done.text, /^The firmware image was uploaded/);
  await page.waitForSelector("#image-info:not([hidden])");
  await page.click("#image-check");
  await page.waitForSelector("#confirm[open]");
  assert.equal(await page.evaluate(() => document.activeElement.id), "confirm-cancel", "focus starts on Cancel");
  assert.equal(await text("#confirm-older"), `Firmware 1.0.1 is older than the running ${running}: this is a downgrade.`);
  // The old upload's message went when this attempt started.
  assert.equal(await text("#upload-state"), "");
  await page.click("#confirm-continue");
  await page.waitForSelector("#confirm-again[open]");
  assert.equal(await text("#confirm-again-text"), `The switch runs firmware ${running}. Go back to the older firmware 1.0.1?`);
  await shot("15-downgrade-asked-again");
  await page.click("#confirm-again-cancel");
  assert.equal(await page.isEnabled("#image-check"), true, "nothing was checked");
  await page.click("#image-discard");
  await waitText("#upgrade-state", /discarded/);
  // The image's own compatibility script refuses: the page names that check.
  await page.waitForSelector("#upload-start:not([disabled])", { timeout: 5000 });
  await chooseAndUpload("image_upload", env.INCOMPATIBLE_IMG);
  await uploadOutcome();
  await page.waitForSelector("#image-info:not([hidden])");
  await page.click("#image-check");
  await page.click("#confirm-continue");
  await waitText("#upgrade-state", /^The image was refused and removed\. The compatibility check carried in the image refused it/);
  await shot("16-refused-by-compatibility-check");
  assert.equal(await text("#running-version"), running);
});

test("after a reload during an upload the page shows its progress and Cancel at once", async () => {
  await open();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", {
    offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: 1 << 20,
  });
  // The upload runs in a second tab; this one is reloaded meanwhile.
  const other = await context.newPage();
  const cdp2 = await context.newCDPSession(other);
  await cdp2.send("Network.enable");
  await cdp2.send("Network.emulateNetworkConditions", {
    offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: 1 << 20,
  });
  await other.goto(url);
  await other.waitForSelector("#upload-start:not([disabled])");
  await other.setInputFiles("#file", env.BIG_IMG);
  await other.waitForFunction(() => !/^Reading/.test(document.getElementById("file-check").textContent));
  await other.click("#upload-start");
  await other.waitForFunction(() => Number(document.getElementById("upload-progress").value) >= 3);
  await page.reload();
  const started = Date.now();
  await page.waitForFunction(() => Number(document.getElementById("upload-progress").value) >= 3 &&
    !document.getElementById("upload-cancel").disabled, null, { timeout: 5000 });
  assert.ok(Date.now() - started < 3000, "within a poll of loading: " + (Date.now() - started) + " ms");
  assert.match(await text("#upload-state"), /^An upload started elsewhere .* is running: \d+%\.$/);
  await shot("17-upload-seen-after-reload");
  await page.click("#upload-cancel");
  await other.waitForFunction(() => /cancel/i.test(document.getElementById("upload-state").textContent), null, { timeout: 30000 });
  await waitText("#upload-state", /^The other upload has ended\.$/, 30000);
  await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await other.close();
  assert.match(await text("#log"), /Upload cancelled/);
});

test("a configuration upload says what the switch does with it, and a backup can be downloaded", async () => {
  onSwitch("rm -f /tmp/Config.conf");
  await open();
  await page.check('input[name="kind"][value="cfg_upload"]');
  await page.click("#config-backup");
  await waitText("#config-backup-note", /^\(the switch keeps no configuration yet\)$/);
  await page.check('input[name="kind"][value="cfg_upload"]');
  assert.match(await text("#config-note"), /replaces the one the switch\s+keeps/);
  await page.waitForSelector("#upload-start:not([disabled])");
  await chooseAndUpload("cfg_upload", env.CONFIG_ODD);
  assert.equal((await uploadOutcome()).text, "The configuration file was uploaded and replaces the one the switch kept.");
  assert.equal(await text("#config-backup-note"), "", "the note that none is kept goes once one is");
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#config-backup")]);
  const saved = join(env.WORK, "backup.conf");
  await download.saveAs(saved);
  assert.equal(readFileSync(saved, "utf8"), "hostname sw\n");
  await waitText("#log", /Configuration file .* uploaded\./);
});

test("schedule tasks are added, changed, disabled, run and deleted from the page", async () => {
  await open();
  const name = `cams "night" $(id); x`;
  await page.click("#task-add");
  await page.waitForSelector("#task-dialog[open]");
  await page.fill("#task-name", name);
  await page.selectOption("#task-action", "6");
  for (const p of [1, 2, 3, 4, 40]) await page.check(`input[name="task-port"][value="${p}"]`);
  await page.selectOption("#task-hour", "22");
  await page.selectOption("#task-minute", "5");
  assert.equal(await text("#task-summary"), "The switch will do: Ports 1–4, 40: power off, Monday to Friday 22:05 local time.");
  await shot("18-task-form");
  await page.setViewportSize({ width: 400, height: 900 });
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 400);
  await shot("19-task-form-400px");
  await page.setViewportSize({ width: 1280, height: 1300 });
  await page.click("#task-save");
  await waitText("#task-result", /^Task .* added\.$/);
  const taskItem = (n) => page.locator("#tasks li").filter({ has: page.getByText(n, { exact: true }) });
  const item = taskItem(name);
  assert.equal(await item.locator(".task-name").textContent(), name);
  assert.equal(await item.locator(".sentence").textContent(), "Ports 1–4, 40: power off, Monday to Friday 22:05 local time");
  assert.match(await item.locator(".next-run").textContent(), /^Next run: \d{4}-\d\d-\d\d 22:05 \(in /);
  assert.match(await item.locator("details pre").textContent(), /^5 22 \* \* 1,2,3,4,5 Tasktimer exec /);
  // A second task of the same name is refused on the page.
  await page.click("#task-add");
  await page.fill("#task-name", name);
  await page.check('input[name="task-port"][value="9"]');
  await page.click("#task-save");
  assert.equal(await text("#task-problem"), `A task named ${name} exists already.`);
  await page.click("#task-cancel");
  // Changed: monthly on the 15th in March, and renamed.
  await item.locator(".task-edit").click();
  await page.fill("#task-name", "cams-monthly");
  await page.check('input[name="task-kind"][value="2"]');
  await page.selectOption("#task-day", "15");
  for (let m = 0; m < 12; m++) await page.setChecked(`input[name="task-month"][value="${m}"]`, m === 2);
  await page.click("#task-save");
  await waitText("#task-result", /^Task cams-monthly changed\.$/);
  const moved = taskItem("cams-monthly");
  assert.equal(await moved.locator(".sentence").textContent(), "Ports 1–4, 40: power off, on day 15 of March, 22:05 local time");
  assert.equal(await taskItem(name).count(), 0, "the old name is gone");
  // Disabled and enabled again.
  await moved.locator(".task-toggle").click();
  await waitText("#task-result", /disabled\.$/);
  assert.match(await moved.locator(".sentence").textContent(), /\(disabled\)$/);
  assert.equal(await moved.locator(".next-run").textContent(), "Next run: none (disabled).");
  await moved.locator(".task-toggle").click();
  await waitText("#task-result", /enabled\.$/);
  // Run now: the ports go off and the result shows under the task.
  await moved.locator(".task-run").click();
  await waitText("#task-result", /^Task cams-monthly ran\.$/);
  await page.waitForFunction(() => ["1", "2", "3", "4", "40"].every((p) =>
    document.querySelector(`#ports button[data-port="${p}"]`).classList.contains("off")));
  assert.match(await moved.locator(".last-run").textContent(), /^Last run: \d{4}-\d\d-\d\d \d\d:\d\d by hand, done\.$/);
  await shot("20-task-run");
  // Each change and the run by hand are in the log with the task's name;
  // the run's own entry reads "by hand", not "as scheduled".
  const logTexts = async () => page.$$eval("#log tbody tr", (rows) => rows.map((r) => r.cells[3].textContent));
  await waitText("#log", /Port 1-4,40 power off by hand \(task cams-monthly\)\./);
  const logged = await logTexts();
  for (const want of [
    `Task '${name}' added: power off of ports 1-4,40, 22:05 on Mon,Tue,Wed,Thu,Fri, enabled.`,
    `Task '${name}' renamed to 'cams-monthly': time 22:05 on Mon,Tue,Wed,Thu,Fri to 22:05 on day 15 of Mar.`,
    "Task 'cams-monthly' changed: disabled.",
    "Task 'cams-monthly' changed: enabled.",
    "Task 'cams-monthly' run by hand: power off of ports 1-4,40, 22:05 on day 15 of Mar, enabled.",
  ]) assert.ok(logged.includes(want), "logged: " + want + "\n" + logged.join("\n"));
  assert.ok(!logged.some((t) => /^Port 1-4,40 power off as scheduled/.test(t)), "the run by hand is not \"as scheduled\"");
  // Deleted after a confirmation.
  page.once("dialog", (d) => d.accept());
  await moved.locator(".task-delete").click();
  await waitText("#task-result", /^Task cams-monthly deleted\.$/);
  assert.equal(await page.locator("#tasks .task-name", { hasText: "cams-monthly" }).count(), 0);
  await waitText("#log", /Task 'cams-monthly' deleted \(it was: power off of ports 1-4,40, 22:05 on day 15 of Mar, enabled\)\./);
  // Back on for the next tests.
  onSwitch("Tasktimer exec poe-on-morning");
});

test("what the switch would store otherwise is refused with a message, in the page and in manage.cgi", async () => {
  await open();
  await page.click("#task-add");
  await page.waitForSelector("#task-dialog[open]");
  // A name of 40 characters is not cut to 31: the page says so and stores nothing.
  const long = "night-cameras-of-the-east-wing-building";
  await page.fill("#task-name", long + "s");
  assert.equal(await page.inputValue("#task-name"), long + "s", "the name is not cut");
  await page.check('input[name="task-port"][value="1"]');
  assert.equal(await text("#task-problem"), "The name is 40 characters long; the switch keeps names of up to 31.");
  await page.click("#task-save");
  assert.equal(await page.isVisible("#task-dialog"), true, "the form stays");
  // Day 31 with only February chosen would never run.
  await page.fill("#task-name", "feb-31");
  await page.check('input[name="task-kind"][value="2"]');
  await page.selectOption("#task-day", "31");
  for (let m = 0; m < 12; m++) await page.setChecked(`input[name="task-month"][value="${m}"]`, m === 1);
  assert.equal(await text("#task-problem"),
    "Day 31 is in none of the chosen months (February): the task would never run. Choose an earlier day or another month.");
  await shot("23-day-refused");
  await page.click("#task-save");
  assert.equal(await page.isVisible("#task-dialog"), true, "the form stays");
  await page.selectOption("#task-day", "29");
  assert.equal(await text("#task-problem"), "", "the 29th of February comes in leap years");
  await page.click("#task-cancel");
  // Sent directly, manage.cgi refuses both.
  const direct = (fields) => page.evaluate((f) => fetch("/cgi-bin/manage.cgi", {
    method: "POST", headers: { "X-Requested-With": "manage", "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams(f).toString(),
  }).then((r) => r.json()), fields);
  const task = { cmd: "add", enable: "1", action: "6", macs: "", status: "1,0", mask: "1,0" };
  const refusals = [
    await direct({ ...task, name: long + "s", period: "0:3:1:1:7f" }),
    await direct({ ...task, name: "feb-31", period: "0:3:31:2:2" }),
  ];
  assert.deepEqual(refusals.map((a) => a.ok), [false, false]);
  assert.match(refusals[0].message, /longer than 31/);
  assert.match(refusals[1].message, /none of the chosen months/);
  await page.click("#schedule-refresh");
  assert.equal(await page.locator("#tasks .task-name", { hasText: /^(night-|feb-31)/ }).count(), 0, "nothing stored");
});

// The switch coming back is in the log, after the latest reboot (the log is
// shown newest first).
function switchUpLogged() {
  return page.waitForFunction(() => {
    const texts = [...document.querySelectorAll("#log tbody tr")].map((r) => r.cells[3].textContent);
    const up = texts.findIndex((t) => /^Switch up, firmware [\d.]+\.$/.test(t));
    const reboot = texts.findIndex((t) => /^Reboot requested/.test(t));
    return up >= 0 && reboot > up;
  }, null, { timeout: 30000 });
}

test("running a reboot task by hand asks first, as the restart does, and logs a reboot", async () => {
  await open();
  onSwitch("echo 2 > /tmp/devsim/reboot_seconds");
  const item = page.locator("#tasks li").filter({ has: page.getByText("reboot-monthly", { exact: true }) });
  await item.locator(".task-run").click();
  await page.waitForSelector("#reboot-confirm[open]");
  assert.equal(await text("#reboot-title"), "Run the task reboot-monthly and restart the switch?");
  assert.equal(await page.evaluate(() => document.activeElement.id), "reboot-cancel");
  await page.click("#reboot-cancel");
  await page.waitForTimeout(500);
  assert.equal(await text("#task-result"), "", "nothing ran");
  await item.locator(".task-run").click();
  await page.click("#reboot-continue");
  await waitText("#reboot-state", /^The switch restarted and answers again\.$/, restartMs);
  await waitText("#log", /Reboot device by hand \(task reboot-monthly\)/);
  const rows = await page.$$eval("#log tbody tr", (r) => r.map((row) => [...row.cells].map((c) => c.textContent)));
  assert.ok(rows.some((r) => r[3] === "Task 'reboot-monthly' run by hand: the switch reboots."), "manage.cgi's entry");
  const reboot = rows.find((r) => r[3] === "Reboot device by hand (task reboot-monthly)");
  assert.equal(reboot[2], "Reboot", "a reboot is logged as one, not as PoE");
  await switchUpLogged();
  await shot("24-reboot-task-logged");
});

// The next-run lines and cron folds of the enabled tasks, read every 100 ms
// until the restart line matches `done`.
async function nextRunsUntil(done) {
  const seen = new Set();
  const until = Date.now() + restartMs;
  while (Date.now() < until) {
    const now = await page.$$eval("#tasks li", (items) => items.filter((li) => li.querySelector(".next-run") &&
      !/disabled/.test(li.querySelector(".next-run").textContent)).flatMap((li) =>
      [li.querySelector(".next-run").textContent, li.querySelector("details summary").textContent]));
    now.forEach((t) => seen.add(t));
    if (done.test(await text("#reboot-state"))) return [...seen];
    await page.waitForTimeout(100);
  }
  throw new Error("the restart did not end: " + (await text("#reboot-state")));
}

test("ports are switched per port and the switch restarted from the page, each in the log", async () => {
  await open();
  await page.waitForFunction(() => document.querySelectorAll("#ports button.on").length === 52);
  await page.click('#ports button[data-port="5"]');
  await page.click('#ports button[data-port="7"]');
  assert.equal(await text("#ports-chosen"), "Chosen: ports 5, 7");
  await page.click("#ports-off");
  await waitText("#ports-result", /^Ports 5, 7: power off done\.$/);
  await page.waitForFunction(() => document.querySelectorAll("#ports button.off").length === 2);
  await waitText("#log", /Ports 5, 7 power off from the management page\./);
  await page.click("#ports-on");
  await waitText("#ports-result", /^Ports 5, 7: power on done\.$/);
  await page.waitForFunction(() => document.querySelectorAll("#ports button.on").length === 52);
  const row = await page.$$eval("#log tbody tr", (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
  const entry = row.find((r) => r[3] === "Ports 5, 7 power off from the management page.");
  assert.ok(entry, "the power off is logged");
  assert.equal(entry[1], "notice", "priorities in words");
  assert.match(entry[0], /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
  await shot("21-ports");
  // Changes reach the REST service only from the page (a form of another site cannot send its header).
  const foreign = await page.evaluate(() => fetch("/api/system/reboot", { method: "POST", body: "{\"factoryReset\":false}" })
    .then((r) => r.status));
  assert.equal(foreign, 403);
  // The restart asks first; Cancel leaves the switch alone.
  // Long enough for a reading of the schedule to fall into the restart.
  onSwitch("echo 6 > /tmp/devsim/reboot_seconds");
  await page.click("#reboot");
  await page.waitForSelector("#reboot-confirm[open]");
  assert.equal(await page.evaluate(() => document.activeElement.id), "reboot-cancel");
  await page.click("#reboot-cancel");
  await page.click("#reboot");
  await page.click("#reboot-continue");
  await waitText("#reboot-state", /^The switch is restarting/);
  await shot("22-restarting");
  const nextRuns = await nextRunsUntil(/^The switch restarted and answers again\.$/);
  assert.ok(nextRuns.length > 0);
  assert.deepEqual(nextRuns.filter((t) => /^Next run: none\.|^0 cron lines/.test(t)), [],
    "enabled tasks never read \"none\" while the switch restarts");
  await waitText("#log", /Reboot requested/);
  await switchUpLogged();
});

test("a PoE reset is carried out by the switch in one request, also when the page goes at once", async () => {
  await open();
  await page.waitForFunction(() => document.querySelectorAll("#ports button.on").length === 52);
  await page.click('#ports button[data-port="5"]');
  const changes = [];
  const onChange = (r) => { if (r.method() !== "GET" && /\/api\/ports\//.test(r.url())) changes.push([r.url().replace(/^.*\/api/, "/api"), r.postData()]); };
  page.on("request", onChange);
  await page.click("#ports-reset");
  await waitText("#ports-result", /^Port 5: power reset started; the switch turns it on again in 2 s\.$/);
  page.off("request", onChange);
  assert.deepEqual(changes, [["/api/ports/poe/reset", '{"port":5}']], "one request per reset");
  await page.reload();
  await waitText("#running-version", /\d/);
  await page.waitForFunction(() => document.querySelector('#ports button[data-port="5"]')?.classList.contains("on"),
    null, { timeout: 10000 });
  // The switch logged both steps itself.
  await waitText("#log", /Port 5 power reset: power on again\..*Port 5 power reset: power off\./);
});
