// Reads a multipart body as data.cgi does (CGI environment, body on standard
// input) and prints the parse result and one line per entry; the data of
// entry i goes to DIR/i.
//   cgi_request_dump DIR
#include <cstdio>

#include "request/cgi_env.h"
#include "request/form_entries.h"
#include "request/multipart.h"

static int write_data(const char *dir, int index, const form_entry *entry) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%d", dir, index);
  FILE *out = fopen(path, "wb");
  if (!out) return 1;
  if (entry->temp_file) {
    rewind(entry->temp_file);
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, entry->temp_file)) > 0) fwrite(chunk, 1, got, out);
  } else {
    fwrite(entry->value, 1, (size_t)entry->value_length, out);
  }
  return fclose(out) != 0;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: cgi_request_dump DIR\n");
    return 2;
  }
  capture_cgi_env();
  printf("result %d\n", (int)parse_multipart_body());
  int index = 0;
  for (form_entry *e = form_entries; e; e = e->next, ++index) {
    printf("entry %s|%s|%s|%d|%s\n", e->name, e->file_name, e->content_type, e->value_length,
           e->temp_file ? "file" : "memory");
    if (write_data(argv[1], index, e)) return 1;
  }
  return 0;
}
