// Fuzzes the readers of stored task texts: the period, the port words, the
// MAC list, the checks add makes, and the writers that quote, escape and
// name files from them.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cron_lines.h"
#include "json_escape.h"
#include "mac_list.h"
#include "port_words.h"
#include "shell_quote.h"
#include "task_args.h"
#include "task_file.h"

// Whether text is the inside of a JSON string that parses as UTF-8 text:
// checked by decoding each code point, independently of how the escaper
// decides it.
static bool isJsonStringBody(const unsigned char *p, size_t n) {
  for (size_t i = 0; i < n;) {
    unsigned c = p[i];
    if (c == '"' || c < 0x20) return false;
    if (c == '\\') {
      if (i + 1 >= n) return false;
      if (p[i + 1] == 'u') {
        if (i + 6 > n) return false;
        for (size_t k = i + 2; k < i + 6; ++k)
          if (!strchr("0123456789abcdefABCDEF", p[k]) || !p[k]) return false;
        i += 6;
      } else {
        if (!strchr("\"\\/bfnrt", p[i + 1]) || !p[i + 1]) return false;
        i += 2;
      }
      continue;
    }
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > n) return false;
    uint32_t point = length == 1 ? c : c & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
      if ((p[i + k] & 0xc0) != 0x80) return false;
      point = (point << 6) | (p[i + k] & 0x3f);
    }
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kLeast[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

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
  taskArgumentsProblem(text, rest, rest, rest);
  writeShellQuoted(sink, text);
  char *json = nullptr;
  size_t jsonSize = 0;
  FILE *jsonOut = open_memstream(&json, &jsonSize);
  if (jsonOut) {
    writeJsonEscaped(jsonOut, rest);
    fclose(jsonOut);
    if (!isJsonStringBody(reinterpret_cast<const unsigned char *>(json), jsonSize)) abort();
    free(json);
  }
  taskFilePath(text, path, sizeof path);
  return 0;
}
