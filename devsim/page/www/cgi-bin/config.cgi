#!/bin/sh
# The configuration the switch keeps (/tmp/Config.conf, which an uploaded
# configuration replaces), as a download for a backup.
#   GET             the file, as an attachment; 404 when there is none
#   GET ?check      200 or 404 with a small JSON answer, without the file
config=/tmp/Config.conf
if [ ! -f "$config" ]; then
  printf 'Status: 404 Not Found\r\nContent-type: application/json\r\nCache-Control: no-store\r\n\r\n'
  echo '{"present":false}'
  exit 0
fi
if [ "$QUERY_STRING" = check ]; then
  printf 'Content-type: application/json\r\nCache-Control: no-store\r\n\r\n'
  printf '{"present":true,"size":%d}\n' "$(wc -c < "$config" | tr -d ' ')"
  exit 0
fi
printf 'Content-type: application/octet-stream\r\nContent-Disposition: attachment; filename="switch-config.conf"\r\n'
printf 'Cache-Control: no-store\r\n\r\n'
cat "$config"
