// The snapshot file: integers are 4 bytes in the machine's byte order (it is
// read back where it was written); a text is its length then its bytes.
#include "request/snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/device_file.h"
#include "request/cgi_env.h"
#include "request/form_entries.h"
#include "request/upload_file.h"
#include "request/upload_temp_file.h"

static const char version_tag[] = "CGIC2.0";
enum { COPY_CHUNK = 1024 };

static int write_int(FILE *file, int value) {
  int32_t record = value;
  return fwrite(&record, sizeof record, 1, file) == 1;
}

static int write_text(FILE *file, const char *text) {
  size_t length = strlen(text);
  return write_int(file, (int)length) && fwrite(text, 1, length, file) == length;
}

// The data flag, then the entry's data when it has a temporary file.
static int write_entry_data(FILE *file, form_entry *entry) {
  upload_handle *handle;
  form_result opened = upload_open_entry(entry, &handle);
  if (opened == FORM_NOT_FILE) return write_int(file, 0);
  // Data that cannot be read back fails the save: a snapshot without it
  // would pass for the whole request.
  if (opened != FORM_OK) return 0;
  int ok = write_int(file, 1);
  char chunk[COPY_CHUNK];
  int count = 0;
  while (ok && upload_read(handle, chunk, sizeof chunk, &count) == FORM_OK)
    ok = fwrite(chunk, 1, (size_t)count, file) == (size_t)count;
  if (fclose(handle->stream) != 0) ok = 0;
  free(handle);
  return ok;
}

snapshot_result save_request_snapshot(const char *path) {
  int fd = open_device_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    if (fd >= 0) close(fd);
    return SNAPSHOT_IO_ERROR;
  }
  int ok = write_text(file, version_tag);
  for (int i = 0; ok && i < CGI_ENV_TEXT_COUNT; ++i) ok = write_text(file, *cgi_env_texts[i]);
  ok = ok && write_int(file, cgi_env.content_length);
  for (form_entry *entry = form_entries; ok && entry; entry = entry->next) {
    ok = write_text(file, entry->name) && write_text(file, entry->value) &&
         write_text(file, entry->file_name) && write_text(file, entry->content_type) &&
         write_int(file, entry->value_length) && write_entry_data(file, entry);
  }
  if (fclose(file) != 0) ok = 0;
  if (!ok) {
    remove(path);
    return SNAPSHOT_IO_ERROR;
  }
  return SNAPSHOT_OK;
}

namespace {

struct snapshot_reader {
  FILE *file;
  long left;  // bytes of the file not read yet: declared lengths are checked against it
};

int read_int(snapshot_reader *in, int *value) {
  int32_t record;
  if (in->left < (long)sizeof record || fread(&record, sizeof record, 1, in->file) != 1) return 0;
  in->left -= (long)sizeof record;
  *value = record;
  return 1;
}

// 1 with a new allocated text; 0 when unreadable or lying about its length;
// -1 when memory ran out.
int read_text(snapshot_reader *in, char **text) {
  *text = nullptr;
  int length;
  if (!read_int(in, &length) || length < 0 || length > in->left) return 0;
  char *copy = (char *)malloc((size_t)length + 1);
  if (!copy) return -1;
  if (fread(copy, 1, (size_t)length, in->file) != (size_t)length) {
    free(copy);
    return 0;
  }
  in->left -= length;
  copy[length] = '\0';
  *text = copy;
  return 1;
}

snapshot_result read_entry_data(snapshot_reader *in, form_entry *entry) {
  if (entry->value_length < 0 || entry->value_length > in->left) return SNAPSHOT_IO_ERROR;
  if (open_upload_temp_file(&entry->temp_file) != 0) return SNAPSHOT_IO_ERROR;
  char chunk[COPY_CHUNK];
  for (int left = entry->value_length; left > 0;) {
    size_t want = left < COPY_CHUNK ? (size_t)left : (size_t)COPY_CHUNK;
    if (fread(chunk, 1, want, in->file) != want ||
        fwrite(chunk, 1, want, entry->temp_file) != want)
      return SNAPSHOT_IO_ERROR;
    left -= (int)want;
    in->left -= (long)want;
  }
  return fflush(entry->temp_file) == 0 ? SNAPSHOT_OK : SNAPSHOT_IO_ERROR;
}

snapshot_result text_result(int read) { return read < 0 ? SNAPSHOT_NO_MEMORY : SNAPSHOT_IO_ERROR; }

// One entry after its name; SNAPSHOT_OK when complete.
snapshot_result read_entry_rest(snapshot_reader *in, form_entry *entry) {
  int read;
  if ((read = read_text(in, &entry->value)) != 1) return text_result(read);
  if ((read = read_text(in, &entry->file_name)) != 1) return text_result(read);
  if ((read = read_text(in, &entry->content_type)) != 1) return text_result(read);
  int has_data;
  if (!read_int(in, &entry->value_length) || !read_int(in, &has_data)) return SNAPSHOT_IO_ERROR;
  return has_data == 1 ? read_entry_data(in, entry) : SNAPSHOT_OK;
}

snapshot_result load_entries(snapshot_reader *in) {
  for (;;) {
    form_entry *entry = (form_entry *)calloc(1, sizeof(form_entry));
    if (!entry) return SNAPSHOT_NO_MEMORY;
    int read = read_text(in, &entry->name);
    if (read == 0) {  // no further name: the list is complete
      free(entry);
      return SNAPSHOT_OK;
    }
    snapshot_result result = read < 0 ? SNAPSHOT_NO_MEMORY : read_entry_rest(in, entry);
    if (result != SNAPSHOT_OK) {
      free_form_entry(entry);
      return result;
    }
    append_form_entry(entry);
  }
}

}  // namespace

// Texts of a load that failed: they stay in the environment (env_restored
// is clear, so the release does not free them) until the environment is
// captured or loaded again.
static char *partial_texts[CGI_ENV_TEXT_COUNT];

void free_partial_snapshot_texts() {
  for (int i = 0; i < CGI_ENV_TEXT_COUNT; ++i) {
    if (!partial_texts[i]) continue;
    if (*cgi_env_texts[i] == partial_texts[i]) *cgi_env_texts[i] = "";
    free(partial_texts[i]);
    partial_texts[i] = nullptr;
  }
}

snapshot_result load_request_snapshot(const char *path) {
  release_request_resources();
  free_partial_snapshot_texts();
  FILE *file = open_device_file_for_reading(path);
  if (!file) return SNAPSHOT_IO_ERROR;
  struct stat info;
  snapshot_reader in = {file, fstat(fileno(file), &info) == 0 ? (long)info.st_size : 0};

  char *tag = nullptr;
  int read = read_text(&in, &tag);
  snapshot_result result = SNAPSHOT_OK;
  if (read != 1)
    result = text_result(read);
  else if (strcmp(tag, version_tag) != 0)
    result = SNAPSHOT_WRONG_VERSION;
  free(tag);

  // The texts replace the environment as they are read; until the whole
  // file is in, env_restored stays clear.
  for (int i = 0; result == SNAPSHOT_OK && i < CGI_ENV_TEXT_COUNT; ++i) {
    char *text;
    read = read_text(&in, &text);
    if (read == 1) {
      *cgi_env_texts[i] = text;
      partial_texts[i] = text;
    } else
      result = text_result(read);
  }
  if (result == SNAPSHOT_OK && !read_int(&in, &cgi_env.content_length)) result = SNAPSHOT_IO_ERROR;
  if (result == SNAPSHOT_OK) result = load_entries(&in);
  fclose(file);
  if (result != SNAPSHOT_OK) {
    release_request_resources();
    return result;
  }
  for (char *&text : partial_texts) text = nullptr;  // now freed through env_restored
  cgi_env.env_restored = 1;
  return SNAPSHOT_OK;
}
