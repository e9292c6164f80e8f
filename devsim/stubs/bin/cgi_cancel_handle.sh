#!/bin/sh
# Device stub: the switch's cancel handling, started by data.cgi's
# cancel_proc as "( /bin/cgi_cancel_handle.sh ) & ".
# Like the device's script it creates the cancel file
# /tmp/cgi/Cancel_Cgic_Process.txt, which stops a running upload.
#   /tmp/devsim/calls.log      gets the line "cgi_cancel_handle.sh" (appended)
#   /tmp/devsim/cgi_cancel_handle.delay   optional: seconds to wait before
#                              creating the cancel file (default none)
# It also prints a line on standard output and on standard error, as the
# device's scripts do; neither may reach a web answer.
mkdir -p /tmp/devsim /tmp/cgi
echo "cgi_cancel_handle.sh $*" >> /tmp/devsim/calls.log
echo "cgi_cancel_handle.sh: cancelling the upload"
echo "cgi_cancel_handle.sh: cancelling the upload" >&2
if [ -s /tmp/devsim/cgi_cancel_handle.delay ]; then
  sleep "$(cat /tmp/devsim/cgi_cancel_handle.delay)"
fi
touch /tmp/cgi/Cancel_Cgic_Process.txt
exit 0
