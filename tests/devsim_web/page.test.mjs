// Drives the management page of a running emulated switch in Chromium.
//
// Environment (set by run.sh):
//   SWITCH_URL     the page, e.g. http://127.0.0.1:8080/
//   FIRMWARE_IMG   a valid firmware image for the switch; its version is FIRMWARE_VERSION
//   BIG_IMG        a larger image for the cancelled upload
//   CONFIG_BIG     a configuration file of 1 MiB + 1 byte
//   CONFIG_ODD     a small configuration file whose name holds markup
//   ARTIFACTS      where the screenshots go
//   HAVE_TASKTIMER 1 when the switch has Tasktimer (the cron table then holds its lines)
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
  page.on("pageerror", (e) => { throw e; });
});

after(async () => {
  if (context) await context.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

async function shot(name) {
  await page.screenshot({ path: join(artifacts, name + ".png"), fullPage: true });
}

async function chooseAndUpload(kind, file) {
  await page.check(`input[name="kind"][value="${kind}"]`);
  await page.setInputFiles("#file", file);
  await page.click("#upload-start");
}

// The upload state once the upload has ended (Upload is usable again).
async function uploadOutcome() {
  await page.waitForSelector("#upload-start:not([disabled])", { timeout: 60000 });
  return {
    text: await page.textContent("#upload-state"),
    cls: await page.getAttribute("#upload-state", "class"),
    percent: Number(await page.getAttribute("#upload-progress", "value")),
  };
}

test("the page loads with the schedule view of 52 ports", async () => {
  await page.goto(url);
  await page.waitForFunction(() => document.querySelectorAll("#ports span").length === 52);
  await page.waitForFunction(() => document.getElementById("crontab").textContent !== "");
  if (env.HAVE_TASKTIMER === "1") {
    assert.match(await page.textContent("#crontab"), /Tasktimer exec/);
    assert.match(await page.textContent("#tasks"), /poe-off-night/);
  }
  await shot("01-loaded");
});

test("a firmware upload reaches 100 and its check shows the version", async () => {
  await page.goto(url);
  await chooseAndUpload("image_upload", env.FIRMWARE_IMG);
  const done = await uploadOutcome();
  assert.equal(done.text, "The firmware image was uploaded. Check it to start the upgrade.");
  assert.equal(done.percent, 100);
  assert.equal(await page.textContent("#upload-percent"), "100%");
  await shot("02-firmware-uploaded");
  await page.click("#image-check");
  await page.waitForFunction(() => !/Checking/.test(document.getElementById("check-state").textContent));
  assert.equal(await page.textContent("#check-state"),
    `The image is valid: firmware version ${env.FIRMWARE_VERSION}. The upgrade has started.`);
  // The switch started its upgrade script (a stub that notes its calls).
  await page.click("#schedule-refresh");
  await page.waitForFunction(() => /cgi_upgrade_handle\.sh/.test(document.getElementById("calls").textContent));
  await shot("03-firmware-checked");
  // The image is consumed: a second check finds nothing to check.
  await page.evaluate(() => { document.getElementById("image-check").disabled = false; });
  await page.click("#image-check");
  await page.waitForFunction(() => !/Checking/.test(document.getElementById("check-state").textContent));
  assert.equal(await page.textContent("#check-state"), "There was no uploaded image to check; upload one first.");
});

test("an upload cancelled midway is refused", async () => {
  await page.goto(url);
  const cdp = await context.newCDPSession(page);
  await cdp.send("Network.enable");
  // About 8 seconds for the large image: slow enough to cancel midway.
  await cdp.send("Network.emulateNetworkConditions", {
    offline: false, latency: 0, downloadThroughput: -1,
    uploadThroughput: Number(env.THROTTLE_BYTES || 1 << 20),
  });
  await chooseAndUpload("image_upload", env.BIG_IMG);
  // The bar moves, fed by upload_status.
  await page.waitForFunction(() => Number(document.getElementById("upload-progress").value) >= 5);
  await shot("04-upload-running");
  await page.click("#upload-cancel");
  const done = await uploadOutcome();
  await cdp.send("Network.emulateNetworkConditions", {
    offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1,
  });
  assert.equal(done.text, "The upload was cancelled.");
  assert.match(done.cls, /error/);
  assert.ok(done.percent < 100, "progress stopped at " + done.percent);
  assert.equal(await page.isDisabled("#image-check"), true);
  await shot("05-upload-cancelled");
});

test("a configuration file over 1 MiB is refused with its size", async () => {
  await page.goto(url);
  // A refused cancel leaves the cancel file for two seconds; wait it out.
  await page.waitForTimeout(2500);
  await chooseAndUpload("cfg_upload", env.CONFIG_BIG);
  const done = await uploadOutcome();
  assert.equal(done.text, "The configuration file is larger than 1 MiB (1048577 bytes).");
  await shot("06-config-too-large");
});

test("a file name with markup is shown as text", async () => {
  await page.goto(url);
  await chooseAndUpload("cfg_upload", env.CONFIG_ODD);
  const done = await uploadOutcome();
  assert.equal(done.text, "The configuration file was uploaded.");
  assert.match(await page.textContent("#upload-file"), /File: <img src=x onerror=alert\(1\)>\.cfg, 12 bytes/);
  assert.equal(await page.locator("#upload-file img").count(), 0);
  await shot("07-config-uploaded");
});

function onSwitch(command) {
  execFileSync(env.SWITCH_SHELL, ["--state", env.SWITCH_STATE, "-c", command], { stdio: "inherit" });
}

test("schedule tasks run by hand reach the REST service and show on the page",
  { skip: env.HAVE_TASKTIMER !== "1" && "no Tasktimer on this switch" }, async () => {
  await page.goto(url);
  onSwitch("Tasktimer exec poe-off-night");
  await page.click("#schedule-refresh");
  await page.waitForFunction(() => document.querySelectorAll("#ports span.off").length === 52);
  // The log entry is a request of its own and may land after the ports
  // changed; the page's own refresh (every 5 s) brings it in.
  await page.waitForFunction(() =>
    /Port 1-52 power off as scheduled\./.test(document.getElementById("log").textContent));
  await shot("10-ports-off");
  onSwitch("Tasktimer exec poe-on-morning");
  await page.click("#schedule-refresh");
  await page.waitForFunction(() => document.querySelectorAll("#ports span.on").length === 52);
  await page.waitForFunction(() =>
    /Port 1-52 power on as scheduled\./.test(document.getElementById("log").textContent));
});

test("an upgrade in preparation refuses uploads until it is cancelled", async () => {
  onSwitch("touch /tmp/Firmware_holding.txt");
  await page.goto(url);
  await chooseAndUpload("cfg_upload", env.CONFIG_ODD);
  const done = await uploadOutcome();
  assert.equal(done.text,
    "The switch is preparing an upgrade; no upload is possible until it ends or is cancelled.");
  await shot("08-upgrade-prepared");
  await page.click("#cancel-prepare");
  await page.waitForFunction(() => document.getElementById("prepare-state").textContent !== "");
  assert.equal(await page.textContent("#prepare-state"), "The prepared upgrade was cancelled.");
  await shot("09-prepared-upgrade-cancelled");
});

test("an upload over the switch's size limit is refused", async () => {
  onSwitch("echo 1 > /tmp/cgi/data_cgi_file_size_limit");
  try {
    await page.goto(url);
    await chooseAndUpload("image_upload", env.BIG_IMG);
    const done = await uploadOutcome();
    assert.equal(done.text, "The file is too large for the switch.");
  } finally {
    onSwitch("rm -f /tmp/cgi/data_cgi_file_size_limit");
  }
});

test("cancel prepared upgrade says when nothing was prepared", async () => {
  await page.goto(url);
  await page.click("#cancel-prepare");
  await page.waitForFunction(() => document.getElementById("prepare-state").textContent !== "");
  assert.equal(await page.textContent("#prepare-state"), "No upgrade was being prepared.");
});
