#!/bin/sh
# The switch's state as the management page shows it, as one JSON object:
#   series, series_magic   from /tmp/Env_Info.txt (SERIES_NAME, SERIES_MAGIC)
#   firmware               the running firmware's version (the emulated
#                          switch's stand-in file, which the upgrade stub
#                          rewrites when it completes an upgrade)
#   limit_mb               the upload size limit in force, in MB, read from
#                          /tmp/cgi/data_cgi_file_size_limit the way data.cgi
#                          reads it (a missing file, 0 or no number: 30)
#   cancel_pending         true while the cancel file exists: the next
#                          upload would be refused until it is gone
#   image_waiting          true while an uploaded firmware image waits for
#                          its check in /tmp/Firmware.img
#   uploading              true while a data.cgi upload runs (its marker
#                          names a live process)
#   upgrade                {"state": ..., "version": ...} of the upgrade stub:
#                          preparing, flashing, restarting, done, cancelled;
#                          null when no upgrade ran since the switch started
printf 'Content-type: application/json\r\nCache-Control: no-store\r\n\r\n'

# A JSON string of the text (quotes and backslashes escaped, controls dropped).
json_text() {
  printf '"%s"' "$(printf '%s' "$1" | tr -d '\000-\037' | sed 's/\\/\\\\/g; s/"/\\"/g')"
}
env_value() {
  # The last line that holds the key; its value is the first word after ":".
  grep -F "$1" /tmp/Env_Info.txt 2>/dev/null | tail -n 1 | sed 's/^[^:]*:[[:space:]]*//; s/[[:space:]].*//'
}
first_line() {
  [ -f "$1" ] && head -n 1 "$1" 2>/dev/null | tr -d '\r\n'
}

limit=$(first_line /tmp/cgi/data_cgi_file_size_limit | awk '{ print int($1) + 0 }')
case "$limit" in '' | 0) limit=30 ;; esac

uploading=false
marker=$(first_line /tmp/Firmware_uploading.txt)
case "$marker" in
  *"Uploading by data.cgi pid:"*)
    pid=$(printf '%s' "${marker#*Uploading by data.cgi pid:}" | awk '{ print int($1) + 0 }')
    [ "$pid" -gt 0 ] && grep -q '^Name:.*data\.cgi' "/proc/$pid/status" 2>/dev/null && uploading=true
    ;;
  *"Uploading by "*) uploading=true ;;
esac

upgrade=null
if [ -s /tmp/devsim/upgrade_state ]; then
  line=$(first_line /tmp/devsim/upgrade_state)
  upgrade="{\"state\":$(json_text "${line%% *}"),\"version\":$(json_text "${line#* }")}"
fi

flag() { if [ -e "$1" ]; then echo true; else echo false; fi; }

printf '{"series":%s,"series_magic":%s,"firmware":%s,"limit_mb":%d,' \
  "$(json_text "$(env_value SERIES_NAME)")" "$(json_text "$(env_value SERIES_MAGIC)")" \
  "$(json_text "$(first_line /tmp/devsim/firmware_version)")" "$limit"
printf '"cancel_pending":%s,"image_waiting":%s,"uploading":%s,"upgrade":%s}\n' \
  "$(flag /tmp/cgi/Cancel_Cgic_Process.txt)" "$(flag /tmp/Firmware.img)" "$uploading" "$upgrade"
