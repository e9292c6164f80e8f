#!/bin/sh
# Device stub: the switch's own version check of an unpacked image, run as
# "cd /tmp/upgrade/image;/bin/kix_imageversioncheck.sh <device magic>".
# It prints one line: 1 refuses the image, anything else lets it pass.
#   /tmp/devsim/calls.log      gets "kix_imageversioncheck.sh <args> (in <dir>)" (appended)
#   /tmp/devsim/kix_imageversioncheck.out  optional: the line to print (default 0)
mkdir -p /tmp/devsim
echo "kix_imageversioncheck.sh $* (in $(pwd))" >> /tmp/devsim/calls.log
if [ -e /tmp/devsim/kix_imageversioncheck.out ]; then
  cat /tmp/devsim/kix_imageversioncheck.out
else
  echo 0
fi
exit 0
