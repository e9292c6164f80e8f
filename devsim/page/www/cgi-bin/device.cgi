#!/bin/sh
# The switch's state as the management page shows it, as one JSON object:
#   series, series_magic   from /tmp/Env_Info.txt (SERIES_NAME, SERIES_MAGIC)
#   firmware               the running firmware's version: the whole switch's
#                          root names it (/etc/firmware_version); in the quick
#                          emulation, the stand-in file that the upgrade stub
#                          rewrites when it completes an upgrade
#   limit_mb               the upload size limit in force, in MiB, read from
#                          /tmp/cgi/data_cgi_file_size_limit the way data.cgi
#                          reads it (a missing file, 0 or no number: 30);
#                          data.cgi refuses an upload whose request is longer
#                          than limit_mb * 1048576 + 200 bytes
#   min_version            the first line of /tmp/firmware_restricted (printable
#                          characters only), "" when there is none
#   checks                 what the switch's firmware check runs for its series:
#                          {"signature":..., "minimum_version":...}
#   clock                  the switch's clock, seconds since 1970 (UTC)
#   utc_offset_min         the local time's offset east of UTC in minutes, as
#                          the schedule uses it: the daylight-saving record's
#                          (/tmp/app/dlsConf) when there is one, else the time
#                          configuration's (/tmp/timeConf), else 0
#   dst                    "on" or "off" as the daylight-saving record says, ""
#                          without one
#   zone_set               false when /tmp/timeConf is missing (local time is UTC)
#   web_started            when the web server last started (seconds since 1970;
#                          0 unknown): a restart changes it
#   cancel_pending         true while the cancel file exists: the next
#                          upload would be refused until it is gone
#   image_waiting          true while an uploaded firmware image waits for
#                          its check in /tmp/Firmware.img
#   uploading              true while a data.cgi upload runs (its marker
#                          names a live process)
#   config_stored          true while the switch keeps a configuration
#                          (/tmp/Config.conf, which an upload replaces)
#   upgrade                {"state": ..., "version": ...} of the upgrade stub:
#                          preparing, flashing, restarting, done, cancelled;
#                          null when no upgrade ran since the switch started;
#                          "failed" when the new firmware did not start
#   boot                   {"slot": "A" or "B", "fell_back": ...} of the whole
#                          switch (its boot loader's choice): fell_back says
#                          why the loader went back to the other slot, "" when
#                          it did not; null in the quick emulation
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

firmware=/tmp/devsim/firmware_version
[ -f /etc/firmware_version ] && firmware=/etc/firmware_version
boot=null
if [ -s /tmp/devsim/boot ]; then
  boot_value() { sed -n "s/^$1=//p" /tmp/devsim/boot | head -n 1 | cut -c1-400; }
  boot="{\"slot\":$(json_text "$(boot_value slot)"),\"fell_back\":$(json_text "$(boot_value fell_back)")}"
fi

# A signed 32-bit number at a byte offset of a device file, in the byte
# order of the device's programs (their ELF header's data byte: 2 is
# big-endian); empty when the file is shorter.
order=$(od -An -t u1 -j 5 -N 1 /bin/Tasktimer 2>/dev/null)
int32_at() {
  od -An -t u1 -j "$2" -N 4 "$1" 2>/dev/null | awk -v big="${order# }" '
    NF == 4 { v = big == 2 ? (($1 * 256 + $2) * 256 + $3) * 256 + $4 : (($4 * 256 + $3) * 256 + $2) * 256 + $1
              if (v >= 2147483648) v -= 4294967296; printf "%d", v }'
}

offset=0 dst= zone_set=false
if [ -f /tmp/timeConf ]; then
  zone_set=true
  [ -f /tmp/app/dlsConf ] || { tz=$(int32_at /tmp/timeConf 280); [ -n "$tz" ] && offset=$tz; }
fi
if [ -f /tmp/app/dlsConf ]; then
  dst=$(head -c 8 /tmp/app/dlsConf 2>/dev/null | tr -d '\000')
  recorded=$(int32_at /tmp/app/dlsConf 8)
  [ -n "$recorded" ] && offset=$recorded
fi
case "$dst" in on | off) ;; *) dst= ;; esac

min_version=$(first_line /tmp/firmware_restricted | tr -cd '0-9A-Za-z.' | cut -c1-31)
series=$(env_value SERIES_NAME)
series_magic=$(env_value SERIES_MAGIC)
signature=false minimum=false
case "$series" in WPN*) signature=true ;; esac
case "$series" in HDQ* | ZEP-RTL83xx-FIT*) minimum=true ;; esac

printf '{"series":%s,"series_magic":%s,"firmware":%s,"limit_mb":%d,' \
  "$(json_text "$series")" "$(json_text "$series_magic")" \
  "$(json_text "$(first_line "$firmware")")" "$limit"
printf '"min_version":%s,"checks":{"signature":%s,"minimum_version":%s},' \
  "$(json_text "$min_version")" "$signature" "$minimum"
started=$(stat -c %Y /tmp/devsim/lighttpd.pid 2>/dev/null) || started=0
printf '"clock":%s,"utc_offset_min":%d,"dst":"%s","zone_set":%s,"web_started":%d,' \
  "$(date -u +%s)" "$offset" "$dst" "$zone_set" "${started:-0}"
printf '"cancel_pending":%s,"image_waiting":%s,"config_stored":%s,"uploading":%s,"upgrade":%s,"boot":%s}\n' \
  "$(flag /tmp/cgi/Cancel_Cgic_Process.txt)" "$(flag /tmp/Firmware.img)" "$(flag /tmp/Config.conf)" "$uploading" "$upgrade" "$boot"
