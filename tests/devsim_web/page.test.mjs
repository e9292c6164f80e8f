// Drives the management page of a running emulated switch in Chromium, one
// test per flow.
//
// Environment (set by run.sh):
//   SWITCH_URL     the page, e.g. http://127.0.0.1:8080/
//   FIRMWARE_IMG   a valid firmware image for the switch; its version is FIRMWARE_VERSION
//   BIG_IMG        a larger image (about 12 MiB) for the cancelled upload
//   CONFIG_BIG     a configuration file of 1 MiB + 1 byte
//   CONFIG_ODD     a small configuration file whose name holds markup
//   ARTIFACTS      where the screenshots go
//   SWITCH_SHELL   devsim/shell, and SWITCH_STATE its --state folder
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { chromium } from "playwright-core";

const env = process.env;
const url = env.SWITCH_URL;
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
    viewport: { width: 1100, height: 1300 },
  });
  page = context.pages()[0] || (await context.newPage());
  page.setDefaultTimeout(30000);
  page.on("pageerror", (e) => pageErrors.push(e));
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

const text = (sel) => page.textContent(sel);
const waitText = (sel, re, timeout) =>
  page.waitForFunction(([s, r]) => new RegExp(r).test(document.querySelector(s).textContent),
    [sel, re.source], { timeout: timeout || 30000 });

// Loads the page and waits until it has read the switch's state.
async function open() {
  await page.goto(url);
  await waitText("#running-version", /\d/);
}

async function chooseAndUpload(kind, file) {
  await page.check(`input[name="kind"][value="${kind}"]`);
  await page.setInputFiles("#file", file);
  await page.click("#upload-start");
}

// The upload state once the upload has ended (Cancel is off again).
async function uploadOutcome() {
  await page.waitForFunction(() => !/Uploading|Cancelling/.test(document.getElementById("upload-state").textContent)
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
  assert.match(await text("#limits"), /Largest firmware image: 30 MB \(31457280 bytes\).*configuration file: 1 MiB/);
  assert.equal(await page.isHidden("#image-info"), true);
  assert.equal(await page.isDisabled("#cancel-prepare"), true);
  await page.waitForFunction(() => document.querySelectorAll("#ports span").length === 52);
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
  await shot("02-400px");
  await page.setViewportSize({ width: 1100, height: 1300 });
});

test("a firmware upgrade shows the image's header, asks, and follows the switch through its restart", async () => {
  onSwitch("echo '3 2 2' > /tmp/devsim/upgrade_flow");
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
  await waitText("#upgrade-state", /^The switch answers again and runs firmware 1\.0\.3\.$/, 60000);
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
  await waitText("#upgrade-state", /^Preparing the upgrade/);
  await page.reload();
  await waitText("#upgrade-state", /^Preparing the upgrade to firmware 1\.0\.3\. It can still be cancelled\.$/);
  await page.waitForSelector("#cancel-prepare:not([disabled])");
  assert.equal(await page.isDisabled("#upload-start"), true);
  assert.match(await text("#upload-note"), /preparing an upgrade|upgrade is under way/);
  await shot("07-prepared-after-reload");
  await page.click("#cancel-prepare");
  await waitText("#upgrade-state", /cancelled/);
  await page.waitForSelector("#upload-start:not([disabled])");
  assert.equal(await page.isDisabled("#cancel-prepare"), true);
  assert.equal(await text("#running-version"), "1.0.3", "the running firmware stays");
  await shot("08-prepared-cancelled");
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
  assert.equal(next.text, "The configuration file was uploaded.");
  assert.match(await text("#upload-file"), /File: <img src=x onerror=alert\(1\)>\.cfg, 12 bytes/);
  assert.equal(await page.locator("#upload-file img").count(), 0);
  // A cancel refusal that this page did not cause says so in words.
  await page.route("**/data.cgi?cfg_upload", (route) => route.fulfill({ status: 591, body: "" }));
  await chooseAndUpload("cfg_upload", env.CONFIG_ODD);
  const refused = await uploadOutcome();
  await page.unroute("**/data.cgi?cfg_upload");
  assert.equal(refused.text,
    "The switch is still finishing an earlier cancel and refused the upload. Try again in a few seconds.");
  assert.equal(await page.isDisabled("#upload-start"), true);
});

test("files over a limit are refused before they are sent", async () => {
  onSwitch("echo 1 > /tmp/cgi/data_cgi_file_size_limit");
  const sent = [];
  const onRequest = (r) => { if (/data\.cgi\?(image|cfg)_upload/.test(r.url())) sent.push(r.url()); };
  page.on("request", onRequest);
  try {
    await open();
    await waitText("#limits", /Largest firmware image: 1 MB \(1048576 bytes\)/);
    await page.waitForSelector("#upload-start:not([disabled])");
    await chooseAndUpload("image_upload", env.BIG_IMG);
    assert.match(await text("#upload-state"),
      /^The file is 12\.\d MiB \(\d+ bytes\); the switch takes files up to 1 MB\. Nothing was sent\.$/);
    await chooseAndUpload("cfg_upload", env.CONFIG_BIG);
    assert.equal(await text("#upload-state"),
      "The file is 1.0 MiB (1048577 bytes); the switch takes configuration files up to 1 MiB. Nothing was sent.");
    await shot("11-refused-before-sending");
    assert.deepEqual(sent, []);
    // Should the switch refuse the size itself (its limit changed meanwhile), the page names the limit.
    await page.route("**/data.cgi?image_upload", (route) => route.fulfill({ status: 590, body: "" }));
    await chooseAndUpload("image_upload", env.FIRMWARE_IMG);
    const refused = await uploadOutcome();
    await page.unroute("**/data.cgi?image_upload");
    assert.equal(refused.text, "The file is too large for the switch: its limit is 1 MB.");
  } finally {
    page.off("request", onRequest);
    onSwitch("rm -f /tmp/cgi/data_cgi_file_size_limit");
  }
});

test("schedule tasks run by hand reach the REST service and show on the page", async () => {
  await open();
  onSwitch("Tasktimer exec poe-off-night");
  await page.click("#schedule-refresh");
  await page.waitForFunction(() => document.querySelectorAll("#ports span.off").length === 52);
  // The log entry is a request of its own and may land after the ports
  // changed; the page's own refresh (every 5 s) brings it in.
  await waitText("#log", /Port 1-52 power off as scheduled\./);
  await shot("12-ports-off");
  onSwitch("Tasktimer exec poe-on-morning");
  await page.click("#schedule-refresh");
  await page.waitForFunction(() => document.querySelectorAll("#ports span.on").length === 52);
  await waitText("#log", /Port 1-52 power on as scheduled\./);
});
