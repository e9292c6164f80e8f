// The work area of the image check (/tmp/upgrade), where the image is
// unpacked and its own scripts run, and from where the upgrade script takes
// it. Any name in /tmp may be taken by another user first: the check works
// only in a folder that it made itself.
#pragma once

// Removes the work area of an earlier check and makes a new, empty one:
// a real folder owned by this process's user, of mode 0755 whatever the
// umask. 0 then; -1 when something else stands at the name (another user
// made it, or linked it, after the removal) or nothing could be made; what
// stands there is then left as it is, and nothing may be unpacked.
int make_work_area();
