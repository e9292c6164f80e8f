#!/bin/sh
# Device stub: the signature check of an uploaded image, run as
# "/etc/velmar/qptsig/qptsig-verify.sh -c <conf> -D -i '<image>'".
# Its exit status is the verdict: 0 for a good signature.
#   /tmp/devsim/calls.log      gets "qptsig-verify.sh <args>" (appended)
#   /tmp/devsim/qptsig-verify.status  optional: the exit status (default 0);
#                              without it the image must exist and the
#                              configuration given with -c must be readable
mkdir -p /tmp/devsim
echo "qptsig-verify.sh $*" >> /tmp/devsim/calls.log
echo "qptsig-verify.sh: checking" >&2
if [ -s /tmp/devsim/qptsig-verify.status ]; then
  exit "$(cat /tmp/devsim/qptsig-verify.status)"
fi
conf= image=
while [ $# -gt 0 ]; do
  case "$1" in
    -c) conf=$2; shift 2 ;;
    -i) image=$2; shift 2 ;;
    *) shift ;;
  esac
done
[ -r "$conf" ] && [ -f "$image" ] || exit 1
exit 0
