#!/bin/sh
# The switch's upgrade, started by data.cgi once an image passed its check
# ("( /bin/cgi_upgrade_handle.sh ) & "): installs the firmware that the check
# left unpacked in /tmp/upgrade into the slot that does not run, and boots it.
#
#   preparing   the holding marker /tmp/Firmware_holding.txt exists, and the
#               kernel (image/series_vmlinux.bix) and the root
#               (image/series_rootfs.bix) are checked; removing the marker
#               (cancel_upgrade_prepare) ends the upgrade as "cancelled"
#   flashing    both are written into the inactive slot and read back
#               (/sbin/firmware-slots); the boot environment then names that
#               slot, with a fresh boot counter, and no cancel is possible
#   restarting  the switch reboots; the loader boots the new slot, and the
#               boot reports "done" once the switch is up, or "failed" when
#               the loader fell back to the slot it came from
#
# Each phase is written to /tmp/devsim/upgrade_state as "<phase> <version>"
# (the page reads it) and to the switch's log. /tmp/devsim/upgrade_flow, if
# present, gives the shortest time of each phase in seconds: "PREPARE FLASH
# RESTART" (default "5 2 2"), so that a page polling every half second
# sees each. Its output goes to /tmp/log/upgrade.log.
case "${1:-}" in -h | --help) sed -n '2,21s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
mkdir -p /tmp/devsim /tmp/log
exec < /dev/null >> /tmp/log/upgrade.log 2>&1
echo "cgi_upgrade_handle.sh: started $(date)"
# One upgrade at a time: a second one started meanwhile ends at once.
exec 9> /var/lock/upgrade.lock
flock -n 9 || { echo "cgi_upgrade_handle.sh: an upgrade runs already"; exit 1; }

work=/tmp/upgrade
kernel=$work/image/series_vmlinux.bix
root=$work/image/series_rootfs.bix
# shellcheck disable=SC2046
set -- $(head -c 64 /tmp/devsim/upgrade_flow 2>/dev/null | tr -cd '0-9 \n') 5 2 2
prepare=$1 flash=$2 restart=$3
version=$(grep module $work/file_info.txt 2>/dev/null | awk -F- '{ print $2 }' | head -n 1)
shown=$(printf '%s' "$version" | tr -cd '0-9A-Za-z.+_-' | cut -c1-31)

note() {
  curl -s -m 2 -o /dev/null -d "{\"Priority\":$1,\"Log\":\"$2\",\"Type\":\"Firmware\"}" \
    http://127.0.0.1:8000/api/system/settings/log > /dev/null 2>&1 < /dev/null &
}
phase() {
  echo "$1 $shown" > /tmp/devsim/upgrade_state
  echo "cgi_upgrade_handle.sh: $1"
  case "$1" in
    preparing) note 5 "Firmware upgrade to $shown: image checked, preparing." ;;
    flashing) note 5 "Firmware upgrade to $shown: writing to flash." ;;
    restarting) note 4 "Firmware upgrade to $shown: restarting the switch." ;;
    cancelled) note 5 "Firmware upgrade to $shown cancelled while it was prepared." ;;
  esac
}
# The upgrade ends here: the work area and the marker go, so that the next
# upload is taken.
give_up() {
  echo "failed $shown" > /tmp/devsim/upgrade_state
  echo "cgi_upgrade_handle.sh: $1"
  note 3 "Firmware upgrade to $shown failed: $1"
  rm -rf $work
  rm -f /tmp/Firmware_holding.txt /tmp/cgi/cgic_progress
  exit 1
}
# A legacy image whose magic number and checksums hold (Blobsmith prints
# its header only then).
image_holds() {
  [ -f "$1" ] && Blobsmith -g 27051956 -u "$1" 2> /dev/null | grep -q '^magic number: 0x27051956$'
}
wait_at_least() {
  elapsed=$(($(date +%s) - $2))
  [ "$elapsed" -lt "$1" ] && sleep $(($1 - elapsed))
}

touch /tmp/Firmware_holding.txt
phase preparing
began=$(date +%s)
problem=
if [ -z "$shown" ]; then
  problem="the image names no version."
elif ! image_holds "$kernel"; then
  problem="its kernel (image/series_vmlinux.bix) is missing or damaged."
elif ! image_holds "$root"; then
  problem="its root (image/series_rootfs.bix) is missing or damaged."
fi
# The preparation can be cancelled: the marker's removal says so.
ticks=$((prepare * 5))
while :; do
  if [ ! -e /tmp/Firmware_holding.txt ]; then
    rm -rf $work
    phase cancelled
    exit 0
  fi
  [ "$ticks" -le 0 ] && break
  sleep 0.2
  ticks=$((ticks - 1))
done
[ -z "$problem" ] || give_up "$problem"

phase flashing
began=$(date +%s)
slot=B partition=1
[ "$(firmware-slots active)" = B ] && slot=A partition=0
firmware-slots write $slot "$kernel" "$root" $work/file_info.txt || give_up "writing slot $slot failed."
# One write of the environment: the new slot, a fresh boot counter, and
# what the next boot reports.
printf 'bootpartition %s\nbootcount 0\nupgrade_available 1\nupgrade_version %s\nfell_back\n' \
  "$partition" "$shown" | fw_setenv -s - || give_up "the boot environment cannot be written."
[ "$(fw_printenv -n bootpartition 2>/dev/null)" = "$partition" ] ||
  give_up "the boot environment does not name slot $slot."
echo "cgi_upgrade_handle.sh: slot $slot holds firmware $shown and boots next"
wait_at_least "$flash" "$began"

phase restarting
sleep "$restart"
rm -rf $work
sync
reboot
