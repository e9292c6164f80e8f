// The switch's management page: starts its panels. The switch's state is
// polled all the time (switch.js); the schedule, the port states and the
// log are read together every few seconds (refresh.js), but not while an
// upload, a check or an upgrade runs: then the polls of their state come
// first.
"use strict";

import { startHeader } from "./header.js";
import { startUploads } from "./uploads.js";
import { startFirmware } from "./firmware.js";
import { startSchedule } from "./schedule.js";
import { startTaskForm } from "./task_form.js";
import { startPorts } from "./ports.js";
import { startLog } from "./log.js";
import { refresh } from "./refresh.js";
import { poll, quiet } from "./switch.js";

const REFRESH_MS = 5000;

startHeader();
startUploads();
startFirmware();
startSchedule();
startTaskForm();
startPorts();
startLog();
poll().then(refresh);
setInterval(() => { if (quiet()) refresh(); }, REFRESH_MS);
