#!/bin/sh
# Device stub: the switch's firmware upgrade tool; data.cgi runs
# "zt_firmware_upgrade.sh recover &" to undo a prepared upgrade.
#   /tmp/devsim/calls.log      gets the line "zt_firmware_upgrade.sh <args>" (appended)
#   /tmp/devsim/zt_firmware_upgrade.status  optional: its exit status (default 0)
mkdir -p /tmp/devsim
echo "zt_firmware_upgrade.sh $*" >> /tmp/devsim/calls.log
echo "zt_firmware_upgrade.sh: $*"
echo "zt_firmware_upgrade.sh: $*" >&2
status=0
[ -s /tmp/devsim/zt_firmware_upgrade.status ] && status=$(cat /tmp/devsim/zt_firmware_upgrade.status)
exit "$status"
