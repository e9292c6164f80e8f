#!/bin/sh
# Device stub: the switch's cancel handling, started by data.cgi's
# cancel_proc as "( /bin/cgi_cancel_handle.sh ) & ".
# Like the device's script it creates the cancel file
# /tmp/cgi/Cancel_Cgic_Process.txt, which stops a running upload.
#   /tmp/devsim/calls.log      gets the line "cgi_cancel_handle.sh" (appended)
#   /tmp/devsim/cgi_cancel_handle.delay   optional: seconds to wait before
#                              creating the cancel file (default none)
#   /tmp/devsim/cgi_cancel_handle.expire  optional (the emulated switch
#                              writes it): seconds after which a cancel file
#                              that no upload took is removed again, so that
#                              a cancel pressed while nothing uploads does not
#                              refuse the next upload. While a data.cgi upload
#                              runs, the file stays for it.
# It also prints a line on standard output and on standard error, as the
# device's scripts do; neither may reach a web answer.
mkdir -p /tmp/devsim /tmp/cgi
echo "cgi_cancel_handle.sh $*" >> /tmp/devsim/calls.log
echo "cgi_cancel_handle.sh: cancelling the upload"
echo "cgi_cancel_handle.sh: cancelling the upload" >&2
if [ -s /tmp/devsim/cgi_cancel_handle.delay ]; then
  sleep "$(cat /tmp/devsim/cgi_cancel_handle.delay)"
fi
cancel=/tmp/cgi/Cancel_Cgic_Process.txt
if [ ! -s /tmp/devsim/cgi_cancel_handle.expire ]; then
  touch "$cancel"
  exit 0
fi
# On the emulated switch a cancel goes to the switch's log (the REST service).
curl -s -m 2 -o /dev/null -d '{"Priority":5,"Log":"Upload cancelled (cancel_proc).","Type":"Firmware"}' \
  http://127.0.0.1:8000/api/system/settings/log > /dev/null 2>&1 < /dev/null &
# The file names this cancel, so that only its own expiry removes it.
echo "$$" > "$cancel"
expire=$(cat /tmp/devsim/cgi_cancel_handle.expire)
uploader_alive() {
  pid=$(sed -n 's/.*Uploading by data\.cgi pid:\([0-9]*\).*/\1/p' /tmp/Firmware_uploading.txt 2>/dev/null)
  [ -n "$pid" ] && grep -q '^Name:.*data\.cgi' "/proc/$pid/status" 2>/dev/null
}
(
  sleep "$expire"
  waited=0
  while uploader_alive && [ "$waited" -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  [ "$(cat "$cancel" 2>/dev/null)" = "$$" ] && rm -f "$cancel"
) > /dev/null 2>&1 < /dev/null &
exit 0
