/*
 * Turns one request into a process result. run_request_entry captures the environment into
 * cgi_env, picks a parser by method and content type, and ends either in handle_request or in a
 * status answer with REFUSED. A multipart body passes a chain of guards before a byte of it is
 * parsed; the URL-encoded forms are parsed from memory. A method other than post or get goes to
 * the handler with nothing parsed.
 */
#include "request/request_entry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "request/background_command.h"
#include "request/cgi_env.h"
#include "request/form_entries.h"
#include "request/headers.h"
#include "request/multipart.h"
#include "request/progress_file.h"
#include "request/urlencoded.h"
#include "upload/markers.h"
#include "upload/upgrade_recover.h"

enum { REFUSED = -1 };  // the process result after a status answer (exit status 255)

// The status goes out first, then the request is released, and only then is the upgrade recovery
// asked for. The size refusal (590) and form data errors pass recover 0; refusals 591 to 593 pass
// 1.
static int refuse(int code, const char *reason, int recover) {
  emit_status(code, reason);
  release_request_resources();
  if (recover) request_upgrade_recover();
  return REFUSED;
}

static int refuse_form_data() { return refuse(500, "Error reading form data", 0); }

static int parse_urlencoded_post() {
  // An empty body is a valid form without fields. It must not reach malloc, where a null result
  // for size 0 would read as a lack of memory.
  if (cgi_env.content_length == 0) return handle_request();
  if (cgi_env.content_length < 0) return refuse_form_data();
  char *body = (char *)malloc((size_t)cgi_env.content_length);
  if (!body) return refuse_form_data();
  size_t got = fread(body, 1, (size_t)cgi_env.content_length, cgi_env.input);
  // A short read counts as an error: with 100 bytes declared and 60 received, the handler never
  // sees the partial form.
  int parsed = got == (size_t)cgi_env.content_length
                   ? parse_urlencoded(body, cgi_env.content_length)
                   : PARSE_IO_ERROR;
  free(body);
  if (parsed != PARSE_OK) return refuse_form_data();
  return handle_request();
}

// The guards run in this order, and none is atomic with the others: the
// size limit, a pending cancel, the progress reset, an upgrade in
// preparation, another upload, then the upload marker and the body.
static int parse_multipart_post() {
  int limit, megabytes;
  read_upload_size_limit(&limit, &megabytes);
  // A size equal to the limit passes. The longest message takes 13 + 11 + 13 + 11 + 3 = 51
  // characters, so reason holds it whole.
  if (limit < cgi_env.upload_size) {
    char reason[96];
    snprintf(reason, sizeof reason, "File Size is %d, over limit %d MB", cgi_env.upload_size,
             megabytes);
    return refuse(590, reason, 0);
  }
  if (cancel_requested()) {
    // The command sleeps two seconds in the background before it removes the cancel file, so
    // another multipart post arriving in that time is refused too.
    run_background_command(CANCEL_REMOVAL_COMMAND);
    return refuse(591, "Cancel Upload Process", 1);
  }
  write_progress_file(0);
  if (upgrade_is_holding()) return refuse(592, "Preparing for Upgrade", 1);
  if (check_upload_in_progress() != 0) return refuse(593, "Already Uploading FW", 1);
  // The marker is set only after the last guard, so the refusals above have none of their own to
  // clear. Past this point a failure must clear it before returning.
  mark_upload_started();
  if (parse_multipart_body() == PARSE_OK) return handle_request();

  // Failed or cancelled: the progress file stays as the parser left it.
  if (cancel_requested()) run_background_command(CANCEL_REMOVAL_COMMAND);
  emit_status(591, "Cancel Upload Process");
  clear_upload_marker();
  release_request_resources();
  request_upgrade_recover();
  return REFUSED;
}

int run_request_entry() {
  capture_cgi_env();
  const char *method = cgi_env.request_method;
  if (text_equal_nocase(method, "post")) {
    if (text_equal_nocase(cgi_env.content_type, "application/x-www-form-urlencoded"))
      return parse_urlencoded_post();
    if (text_equal_nocase(cgi_env.content_type, "multipart/form-data"))
      return parse_multipart_post();
    return handle_request();
  }
  if (text_equal_nocase(method, "get")) {
    // The query string takes the place of the body, so its length replaces content_length. The
    // bound on strnlen keeps the cast to int from turning negative.
    cgi_env.content_length = (int)strnlen(cgi_env.query_string, 0x7fffffff);
    if (parse_urlencoded(cgi_env.query_string, cgi_env.content_length) != PARSE_OK)
      return refuse_form_data();
    return handle_request();
  }
  return handle_request();
}
