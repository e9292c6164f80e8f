/*
 * Renders the state as one HTML page: a grid of port cells, the reboot count and a log table. It
 * only reads the state and appends to the caller's buffer, whose cut flag tells whether the page
 * fitted. Log times go through localTimeText with the offset the caller supplies.
 */
#include "local_time.h"
#include "rest_routes.h"

namespace {

// The log priorities in words (the syslog levels).
const char *const kPriorityWords[] = {"emergency", "alert", "critical", "error", "warning", "notice", "info", "debug"};

}  // namespace

void restPage(const RestState *state, int offset_minutes, OutBuffer *out) {
  outText(out,
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
          "<meta http-equiv=\"refresh\" content=\"5\">"
          "<title>Switch REST service</title><style>"
          "body{font-family:sans-serif;margin:1.5em}"
          "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:.3em .5em}"
          "td.on{background:#d9f2d9}td.off{background:#f2d9d9}"
          "</style></head><body><h1>REST service of the switch</h1>"
          "<h2>PoE power of the ports</h2><table>");
  for (int n = 1; n <= kPortCount; n++) {
    // Thirteen cells a row: ports 1, 14, 27 and 40 open a row, and 13, 26, 39 and 52 close it.
    if (n % 13 == 1) outText(out, "<tr>");
    const char *word = state->port_on[n] ? "on" : "off";
    outFormat(out, "<td class=\"%s\">%d<br>%s</td>", word, n, word);
    if (n % 13 == 0) outText(out, "</tr>");
  }
  outFormat(out, "</table><p>Reboots requested: %lld</p>", state->reboots);
  outText(out, "<h2>Log</h2><table><tr><th>time</th><th>priority</th><th>type</th><th>entry</th></tr>");
  // Index 0 is the oldest entry, so counting down puts the newest on top.
  for (int i = state->log_count - 1; i >= 0; i--) {
    const LogEntry *e = restLogEntry(state, i);
    char when[64];
    localTimeText(e->time, offset_minutes, when, sizeof when);
    outFormat(out, "<tr><td>%s</td><td>", when);
    // The range check guards the table index; other priorities are shown as numbers.
    if (e->priority >= 0 && e->priority < 8) {
      outText(out, kPriorityWords[e->priority]);
    } else {
      outFormat(out, "%lld", e->priority);
    }
    outText(out, "</td><td>");
    outHtmlText(out, e->kind);
    outText(out, "</td><td>");
    outHtmlText(out, e->text);
    outText(out, "</td></tr>");
  }
  outText(out, "</table></body></html>");
}
