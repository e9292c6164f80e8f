#include "task_lookup.h"

#include <cstring>

#include "task_fields.h"
#include "tasktimer_run.h"

// The export writes each task as {"na":"<name>","en":... with the name's
// quote and backslash escaped; a checked name holds printable ASCII only,
// so nothing else of it is escaped. Inside a JSON string no unescaped quote
// occurs, so the text can only match the name field of one task.
struct name_search {
  char pattern[2 * TASK_NAME_LIMIT + 32];
  size_t pattern_length;
  size_t fallback[2 * TASK_NAME_LIMIT + 32];  // Knuth-Morris-Pratt failure table
  size_t matched;  // bytes of the pattern matched so far
  int found;
};

static void search_piece(void *context, const char *data, size_t length) {
  name_search *s = (name_search *)context;
  for (size_t i = 0; i < length && !s->found; ++i) {
    while (s->matched > 0 && data[i] != s->pattern[s->matched]) s->matched = s->fallback[s->matched - 1];
    if (data[i] == s->pattern[s->matched] && ++s->matched == s->pattern_length) s->found = 1;
  }
}

int task_exists(const char *name) {
  name_search s;
  size_t n = 0;
  const char *head = "{\"na\":\"";
  memcpy(s.pattern, head, strlen(head));
  n = strlen(head);
  for (const char *p = name; *p && n + 2 < sizeof s.pattern - 8; ++p) {
    if (*p == '"' || *p == '\\') s.pattern[n++] = '\\';
    s.pattern[n++] = *p;
  }
  const char *tail = "\",\"en\":";
  memcpy(s.pattern + n, tail, strlen(tail));
  n += strlen(tail);
  s.pattern_length = n;
  s.fallback[0] = 0;
  for (size_t i = 1, k = 0; i < n; ++i) {
    while (k > 0 && s.pattern[i] != s.pattern[k]) k = s.fallback[k - 1];
    if (s.pattern[i] == s.pattern[k]) ++k;
    s.fallback[i] = k;
  }
  s.matched = 0;
  s.found = 0;
  static const char *const args[] = {"json", "output", nullptr};
  int status = run_tasktimer(args, search_piece, &s);
  if (status != 0) return -1;
  return s.found;
}
