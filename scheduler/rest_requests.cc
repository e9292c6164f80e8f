#include "rest_requests.h"

#include <stdio.h>

#define REST_BASE "http://127.0.0.1:8000/api"
// Every request is bounded: a service that takes the connection and never
// answers must not hold exec, and so cron's job, without end. Eight
// seconds each keep the longest task (log entry, off, a 2 s pause, on)
// under half a minute.
#define CURL "curl --max-time 8"

const char kRebootRequest[] =
    CURL " -X POST -d '{\"factoryReset\":false}'  " REST_BASE "/system/reboot";

void portPowerRequest(const char *body, bool withSemicolon, char *out) {
  snprintf(out, REST_COMMAND_SIZE, CURL " -X PATCH -d '%s'  " REST_BASE "/ports/poe%s", body,
           withSemicolon ? ";" : "");
}

void logRequest(LogKind kind, const char *portList, char *out) {
  if (kind == LOG_REBOOT) {
    snprintf(out, REST_COMMAND_SIZE,
             CURL " -X POST -d '{\"Priority\": %d,\"Log\":\"Reboot device as scheduled\","
             "\"Type\":\"PoE\"}'  " REST_BASE "/system/settings/log",
             2);
    return;
  }
  const char *what = kind == LOG_RESET ? "reset" : kind == LOG_ON ? "on" : "off";
  snprintf(out, REST_COMMAND_SIZE,
           CURL " -X POST -d '{\"Priority\": %d,\"Log\":\"Port %s power %s as scheduled.\","
           "\"Type\":\"PoE\"}'  " REST_BASE "/system/settings/log",
           5, portList, what);
}
