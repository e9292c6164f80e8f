#!/bin/sh
# Device stub: the switch's upgrade script, started by data.cgi's
# image_check as "( /bin/cgi_upgrade_handle.sh ) & " once an image passed.
#   /tmp/devsim/calls.log      gets the line "cgi_upgrade_handle.sh" (appended)
#   /tmp/devsim/cgi_upgrade_handle.pid    its process id, while it runs
#   /tmp/devsim/cgi_upgrade_handle.sleep  optional: seconds it keeps running
#                              (an upgrade takes long; the answer must not wait)
# On the way it records the work area it found in
# /tmp/devsim/cgi_upgrade_handle.seen (a listing of /tmp/upgrade), and it
# prints on standard output and standard error, as the device's script does.
#
# With /tmp/devsim/upgrade_flow present (the emulated switch writes it) it
# also plays the device's upgrade through, its words being the seconds of
# each phase: "PREPARE FLASH RESTART". Each phase is written to
# /tmp/devsim/upgrade_state as "<phase> <version>":
#   preparing   the holding marker /tmp/Firmware_holding.txt exists; removing
#               it (cancel_upgrade_prepare) ends the upgrade as "cancelled"
#   flashing    the image is written; no cancel any more
#   restarting  the web server is stopped (as by a reboot) and started again;
#               /tmp/devsim/firmware_version, the running version, now holds
#               the new version
#   done        the switch answers again; the work area and marker are gone
mkdir -p /tmp/devsim
echo $$ > /tmp/devsim/cgi_upgrade_handle.pid
echo "cgi_upgrade_handle.sh $*" >> /tmp/devsim/calls.log
echo "cgi_upgrade_handle.sh: upgrading"
echo "cgi_upgrade_handle.sh: upgrading" >&2
if [ -s /tmp/devsim/cgi_upgrade_handle.sleep ]; then
  sleep "$(cat /tmp/devsim/cgi_upgrade_handle.sleep)"
fi
ls /tmp/upgrade > /tmp/devsim/cgi_upgrade_handle.seen 2>/dev/null

if [ -f /tmp/devsim/upgrade_flow ]; then
  # shellcheck disable=SC2046
  set -- $(cat /tmp/devsim/upgrade_flow) 5 4 4
  prepare=$1 flash=$2 restart=$3
  version=$(grep module /tmp/upgrade/file_info.txt 2>/dev/null | awk -F- '{ print $2 }' | head -n 1)
  shown=$(printf '%s' "$version" | tr -cd '0-9A-Za-z.+_-' | cut -c1-31)
  # Each phase also goes to the switch's log (the REST service), as words.
  note() {
    curl -s -m 2 -o /dev/null -d "{\"Priority\":$1,\"Log\":\"$2\",\"Type\":\"Firmware\"}" \
      http://127.0.0.1:8000/api/system/settings/log > /dev/null 2>&1 < /dev/null &
  }
  phase() {
    echo "$1 $version" > /tmp/devsim/upgrade_state; echo "cgi_upgrade_handle.sh: $1"
    case "$1" in
      preparing) note 5 "Firmware upgrade to $shown: image checked, preparing." ;;
      flashing) note 5 "Firmware upgrade to $shown: writing to flash." ;;
      restarting) note 4 "Firmware upgrade to $shown: restarting the switch." ;;
      done) note 5 "Firmware upgrade to $shown complete." ;;
      cancelled) note 5 "Firmware upgrade to $shown cancelled while it was prepared." ;;
    esac
  }
  touch /tmp/Firmware_holding.txt
  phase preparing
  # The preparation can be cancelled: the marker's removal says so.
  ticks=$(awk -v s="$prepare" 'BEGIN { print int(s * 5) }')
  while [ "$ticks" -gt 0 ]; do
    if [ ! -e /tmp/Firmware_holding.txt ]; then
      rm -rf /tmp/upgrade
      phase cancelled
      rm -f /tmp/devsim/cgi_upgrade_handle.pid
      exit 0
    fi
    sleep 0.2
    ticks=$((ticks - 1))
  done
  phase flashing
  sleep "$flash"
  [ -n "$version" ] && echo "$version" > /tmp/devsim/firmware_version
  # A reboot, as far as the page can tell: the web server goes away for a
  # while; the emulated switch's first process starts it again once
  # /tmp/devsim/restarting is gone.
  phase restarting
  touch /tmp/devsim/restarting
  pid=$(cat /tmp/devsim/lighttpd.pid 2>/dev/null)
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  sleep "$restart"
  rm -rf /tmp/upgrade
  rm -f /tmp/Firmware_holding.txt /tmp/cgi/cgic_progress
  phase done
  rm -f /tmp/devsim/restarting
fi
echo "cgi_upgrade_handle.sh: done"
rm -f /tmp/devsim/cgi_upgrade_handle.pid
exit 0
