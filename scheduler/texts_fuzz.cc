// Fuzzes the readers of stored task texts: the period, the port words, the
// MAC list, the checks add makes, and the writers that quote, escape and
// name files from them.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "cron_lines.h"
#include "json_escape.h"
#include "mac_list.h"
#include "port_words.h"
#include "shell_quote.h"
#include "task_args.h"
#include "task_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static char text[4096];
  if (size >= sizeof text) return 0;
  memcpy(text, data, size);
  text[size] = '\0';
  static FILE *sink = fopen("/dev/null", "w");
  if (!sink) return 0;

  // The first line is the name, the rest the period, the ports and the MACs.
  char *rest = strchr(text, '\n');
  if (rest) *rest++ = '\0';
  else rest = text + size;
  ScheduleTask task;
  memset(&task, 0, sizeof task);
  task.TaskName = text;
  task.period = rest;
  task.exec_status = static_cast<int32_t>(size);
  static const int32_t kOffsets[] = {-720, -1, 0, 345, 840, 1440, INT32_MIN};
  for (int32_t offset : kOffsets) writeCronLines(sink, &task, offset, 2028);

  static char portList[PORT_LIST_SIZE], body[REQUEST_BODY_SIZE], macs[sizeof text];
  static char path[TASK_PATH_SIZE];
  PortWords ports = parsePortWords(rest);
  genPortList(ports, portList);
  buildRequestBody(ports, parsePortWords(text), body);
  removeMacFromList(rest, text, macs, sizeof macs);
  removeMacFromList(rest, text, macs, 1 + size % 40);  // too small: cut, still terminated
  macListHolds(rest, text);
  macListFits(rest);
  taskArgumentsProblem(text, rest, rest);
  writeShellQuoted(sink, text);
  writeJsonEscaped(sink, rest);
  taskFilePath(text, path, sizeof path);
  return 0;
}
