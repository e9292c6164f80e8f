#!/bin/sh
# The schedule as the switch holds it, for the management page: the task list
# of Tasktimer as JSON (?list, its file export with the MAC lists, in braces),
# or as Tasktimer show prints it (?tasks), and the cron table installed for
# the cron daemon (?cron); also the last calls of the device scripts, which
# are stubs here (?calls). Plain text but for ?list; the page shows text as
# text.
if [ "$QUERY_STRING" = list ]; then
  printf 'Content-type: application/json\r\nCache-Control: no-store\r\n\r\n'
  out=$(mktemp /tmp/schedule-list.XXXXXX) || { echo '{"schedule_list":[]}'; exit 0; }
  if command -v Tasktimer > /dev/null 2>&1 && Tasktimer json "$out" > /dev/null 2>&1; then
    printf '{'; cat "$out"; printf '}\n'
  else
    echo '{"schedule_list":[]}'
  fi
  rm -f "$out"
  exit 0
fi
printf 'Content-type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n\r\n'
case "$QUERY_STRING" in
  tasks)
    if command -v Tasktimer >/dev/null 2>&1; then
      Tasktimer show 2>&1
    else
      echo "(Tasktimer is not installed on this switch)"
    fi
    ;;
  calls)
    tail -n 20 /tmp/devsim/calls.log 2>/dev/null || echo "(no device script was called yet)"
    ;;
  runs)
    # The tasks the cron daemon started, from its log (each line begins with
    # its time in seconds): "<seconds> <name>" per start, oldest first.
    log=${DEVSIM_LOGS:-}/crond.log
    if [ -n "${DEVSIM_LOGS:-}" ] && [ -f "$log" ]; then
      tail -n 2000 "$log" | sed -n "s/^\([0-9][0-9]*\) crond: USER [^ ]* pid *[0-9]* cmd Tasktimer exec '\(.*\)' [0-9]*\$/\1 \2/p" |
        sed "s/'\\\\''/'/g" | tail -n 200
    fi
    ;;
  *)
    crontab -l 2>/dev/null || echo "(no cron table installed)"
    ;;
esac
