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
mkdir -p /tmp/devsim
echo $$ > /tmp/devsim/cgi_upgrade_handle.pid
echo "cgi_upgrade_handle.sh $*" >> /tmp/devsim/calls.log
echo "cgi_upgrade_handle.sh: upgrading"
echo "cgi_upgrade_handle.sh: upgrading" >&2
if [ -s /tmp/devsim/cgi_upgrade_handle.sleep ]; then
  sleep "$(cat /tmp/devsim/cgi_upgrade_handle.sleep)"
fi
ls /tmp/upgrade > /tmp/devsim/cgi_upgrade_handle.seen 2>/dev/null
echo "cgi_upgrade_handle.sh: done"
rm -f /tmp/devsim/cgi_upgrade_handle.pid
exit 0
