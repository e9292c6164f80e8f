#include "task_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tasktimer_run.h"

namespace {

enum { FIELD_OK = 0, FIELD_TOO_LONG = 1, FIELD_BAD = -1 };

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A string after its opening quote, as the export escapes it: \" and \\,
// and \u00XX for a single byte. A value longer than the buffer is read to
// its end and kept cut.
int read_string(FILE *in, char *out, size_t size) {
  size_t n = 0;
  int result = FIELD_OK;
  for (;;) {
    int c = getc(in);
    if (c == EOF) return FIELD_BAD;
    if (c == '"') break;
    if (c == '\\') {
      c = getc(in);
      if (c == 'u') {
        int value = 0;
        for (int i = 0; i < 4; ++i) {
          int digit = hex_value(getc(in));
          if (digit < 0) return FIELD_BAD;
          value = value * 16 + digit;
        }
        if (value == 0 || value > 0xff) return FIELD_BAD;
        c = value;
      } else if (c != '"' && c != '\\') {
        return FIELD_BAD;
      }
    }
    if (n + 1 < size)
      out[n++] = (char)c;
    else
      result = FIELD_TOO_LONG;
  }
  out[n] = '\0';
  return result;
}

// A whole number; the character after it is pushed back.
int read_number(FILE *in, char *out, size_t size) {
  size_t n = 0;
  int c = getc(in);
  if (c == '-') {
    out[n++] = '-';
    c = getc(in);
  }
  if (c < '0' || c > '9') return FIELD_BAD;
  for (; c >= '0' && c <= '9'; c = getc(in)) {
    if (n + 1 >= size) return FIELD_BAD;
    out[n++] = (char)c;
  }
  ungetc(c, in);
  out[n] = '\0';
  return FIELD_OK;
}

// The buffer for a key of the export; null for a key it does not know.
char *field_of(task_record *t, const char *key, size_t *size) {
  struct {
    const char *key;
    char *buffer;
    size_t size;
  } const fields[] = {
      {"na", t->name, sizeof t->name},       {"en", t->enable, sizeof t->enable},
      {"ac", t->action, sizeof t->action},   {"mal", t->macs, sizeof t->macs},
      {"st", t->status, sizeof t->status},   {"st_m", t->mask, sizeof t->mask},
      {"pi", t->period, sizeof t->period},
  };
  for (const auto &f : fields) {
    if (strcmp(f.key, key) == 0) {
      *size = f.size;
      return f.buffer;
    }
  }
  return nullptr;
}

// One task object after its '{'. A name that does not fit is kept empty,
// so that it matches no name asked for.
int read_object(FILE *in, task_record *t) {
  memset(t, 0, sizeof *t);
  int result = FIELD_OK;
  for (;;) {
    char key[8];
    if (getc(in) != '"' || read_string(in, key, sizeof key) != FIELD_OK || getc(in) != ':') return FIELD_BAD;
    size_t size = 0;
    char *buffer = field_of(t, key, &size);
    if (!buffer) return FIELD_BAD;
    int c = getc(in);
    int got = FIELD_BAD;
    if (c == '"') {
      got = read_string(in, buffer, size);
    } else if (c != EOF) {
      ungetc(c, in);
      got = read_number(in, buffer, size);
    }
    if (got == FIELD_BAD) return FIELD_BAD;
    if (got == FIELD_TOO_LONG) {
      if (buffer == t->name) t->name[0] = '\0';
      else result = FIELD_TOO_LONG;
    }
    c = getc(in);
    if (c == '}') return result;
    if (c != ',') return FIELD_BAD;
  }
}

// The export's list: "schedule_list":[{...},{...}]
int find_in_export(FILE *in, const char *name, task_record *out) {
  static const char head[] = "\"schedule_list\":[";
  for (const char *p = head; *p; ++p)
    if (getc(in) != *p) return -1;
  int c = getc(in);
  if (c == ']') return 0;
  for (;;) {
    if (c != '{') return -1;
    task_record t;
    int got = read_object(in, &t);
    if (got == FIELD_BAD) return -1;
    if (strcmp(t.name, name) == 0) {
      if (got == FIELD_TOO_LONG) return -1;
      *out = t;
      return 1;
    }
    c = getc(in);
    if (c == ']') return 0;
    if (c != ',') return -1;
    c = getc(in);
  }
}

void discard_output(void *, const char *, size_t) {}

}  // namespace

int read_task_record(const char *name, task_record *out) {
  // A folder of this process's own, which no other user can enter: the
  // export's file cannot be planted or read there.
  char folder[] = "/tmp/manage.XXXXXX";
  if (!mkdtemp(folder)) return -1;
  char path[sizeof folder + 8];
  snprintf(path, sizeof path, "%s/tasks", folder);
  // Only the tasks whose names begin with the name are exported.
  const char *const args[] = {"json", name, path, nullptr};
  int found = -1;
  if (run_tasktimer(args, discard_output, nullptr) == 0) {
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    FILE *in = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (in) {
      found = find_in_export(in, name, out);
      fclose(in);
    } else if (fd >= 0) {
      close(fd);
    }
  }
  unlink(path);
  rmdir(folder);
  return found;
}
