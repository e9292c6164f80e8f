#!/bin/sh
# The header of the uploaded firmware image that waits for its check
# (/tmp/Firmware.img), read with Blobsmith before anything is flashed, as one
# JSON object:
#   present      false when there is no image (or an upload is writing it)
#   file_size    bytes on the switch
#   module       the header's module text, e.g. IMG-1.0.3-2
#   version      the version the check will report (the module text's
#                second "-" piece, as data.cgi reads it)
#   magic        the header's magic number; series_magic the switch's
#   magic_ok     the magic number is the one of this switch's series
#   checksums_ok the header and payload checksums hold
#   date, company, header_version   as the header holds them
# Reading changes nothing: Blobsmith only maps the image.
#
# POST ?discard (with the header "X-Requested-With: manage") removes the
# waiting image: {"discarded": true|false, "message": ...}. It is no cancel:
# no cancel file is made, so the next upload is not refused. While an upload
# or an upgrade runs (their markers exist) the image stays.
printf 'Content-type: application/json\r\nCache-Control: no-store\r\n\r\n'
image=/tmp/Firmware.img

if [ "$QUERY_STRING" = discard ]; then
  if [ "$REQUEST_METHOD" != POST ] || [ "$HTTP_X_REQUESTED_WITH" != manage ]; then
    echo '{"discarded":false,"message":"Discarding takes a POST from the management page."}'
  elif [ -e /tmp/Firmware_uploading.txt ] || [ -e /tmp/Firmware_holding.txt ]; then
    echo '{"discarded":false,"message":"An upload or upgrade is running; the image stays."}'
  elif [ -f "$image" ] && rm -f "$image"; then
    echo '{"discarded":true}'
  else
    echo '{"discarded":false}'
  fi
  exit 0
fi

json_text() {
  printf '"%s"' "$(printf '%s' "$1" | tr -d '\000-\037' | sed 's/\\/\\\\/g; s/"/\\"/g')"
}
field() {
  # The value behind "<label>: " in Blobsmith's print of the header.
  printf '%s\n' "$header" | sed -n "s/^$1: //p" | head -n 1
}

if [ ! -f "$image" ] || ! command -v Blobsmith > /dev/null 2>&1; then
  echo '{"present":false}'
  exit 0
fi
# -s: the header only, without the checks; no -o: nothing is written.
header=$(Blobsmith -s x -d "$image" 2> /dev/null) || header=
magic=$(field 'magic number')
if [ -z "$magic" ]; then
  echo '{"present":false}'
  exit 0
fi
series_magic=$(grep -F SERIES_MAGIC /tmp/Env_Info.txt 2> /dev/null | tail -n 1 |
  sed 's/^[^:]*:[[:space:]]*//; s/[[:space:]].*//')
# Both checks of the image's own magic number: its checksums alone...
checksums_ok=false
Blobsmith -g "$magic" -d "$image" > /dev/null 2>&1 && checksums_ok=true
# ...and the number against the series (compared as numbers, as the check does).
magic_ok=false
if [ -n "$series_magic" ] &&
   [ "$(printf '%d' "0x${magic#0x}" 2> /dev/null)" = "$(printf '%d' "0x${series_magic#0x}" 2> /dev/null)" ]; then
  magic_ok=true
fi
module=$(field Module)
version=$(printf '%s\n' "$module" | awk -F- '{ print $2 }')
size=$(wc -c < "$image" 2> /dev/null | tr -d ' ')

printf '{"present":true,"file_size":%d,"module":%s,"version":%s,"header_version":%s,' \
  "${size:-0}" "$(json_text "$module")" "$(json_text "$version")" "$(json_text "$(field version)")"
printf '"magic":%s,"series_magic":%s,"magic_ok":%s,"checksums_ok":%s,"date":%s,"company":%s}\n' \
  "$(json_text "$magic")" "$(json_text "$series_magic")" "$magic_ok" "$checksums_ok" \
  "$(json_text "$(field date)")" "$(json_text "$(field company)")"
