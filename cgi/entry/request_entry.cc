#include "entry/request_entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "entry/size_limit.h"
#include "request/ascii_text.h"
#include "request/cgi_env.h"
#include "request/form_entries.h"
#include "request/headers.h"
#include "request/multipart.h"
#include "request/progress_file.h"
#include "request/request_site.h"
#include "request/urlencoded.h"
#include "upload/commands.h"
#include "upload/markers.h"
#include "upload/quiet_command.h"
#include "upload/shell_commands.h"
#include "upload/upgrade_recover.h"

enum { REFUSED = -1 };  // the process result after a status answer (exit status 255)

static int refuse(int code, const char *reason, int recover) {
  emit_status(code, reason);
  release_request_resources();
  if (recover) request_upgrade_recover();
  return REFUSED;
}

static int refuse_form_data() { return refuse(500, "Error reading form data", 0); }

static int refuse_size(int size, int megabytes) {
  char reason[96];
  snprintf(reason, sizeof reason, "File Size is %d, over limit %d MB", size, megabytes);
  return refuse(590, reason, 0);
}

// A URL-encoded body is held whole and each of its fields becomes an entry,
// so whatever the request says it is bounded: by the upload size limit in
// force, by URLENCODED_BODY_LIMIT (no form of the device comes near a
// megabyte) and by FORM_ENTRY_LIMIT fields. Such a body is refused as an
// upload over the limit is (590).
static int parse_urlencoded_post() {
  if (cgi_env.content_length == 0) return handle_request();
  if (cgi_env.content_length < 0) return refuse_form_data();
  int limit, megabytes;
  read_upload_size_limit(&limit, &megabytes);
  if (limit > URLENCODED_BODY_LIMIT) {
    limit = URLENCODED_BODY_LIMIT;
    megabytes = URLENCODED_BODY_LIMIT / MEGABYTE;
  }
  if (cgi_env.content_length > limit) return refuse_size(cgi_env.content_length, megabytes);
  char *body = (char *)malloc((size_t)cgi_env.content_length);
  if (!body) return refuse_form_data();
  size_t got = fread(body, 1, (size_t)cgi_env.content_length, cgi_env.input);
  int parsed = got == (size_t)cgi_env.content_length
                   ? parse_urlencoded(body, cgi_env.content_length)
                   : PARSE_IO_ERROR;
  free(body);
  if (parsed == PARSE_OVER_LIMIT) {
    char reason[64];
    snprintf(reason, sizeof reason, "Form Fields over limit %d", FORM_ENTRY_LIMIT);
    return refuse(590, reason, 0);
  }
  if (parsed != PARSE_OK) return refuse_form_data();
  return handle_request();
}

// The guards run in this order: the size limit, a pending cancel, an
// upgrade in preparation, then, as one step under the marker lock, a
// running image check, another upload and the claim of the upload marker.
// Only a request that won the claim resets the progress file: a refused
// one must not touch the progress of the upload that runs.
static int parse_multipart_post() {
  int limit, megabytes;
  read_upload_size_limit(&limit, &megabytes);
  if (limit < cgi_env.upload_size) return refuse_size(cgi_env.upload_size, megabytes);
  if (cancel_requested()) {
    run_quiet_command(CANCEL_REMOVAL_COMMAND);
    return refuse(591, "Cancel Upload Process", 1);
  }
  if (upgrade_is_holding()) return refuse(592, "Preparing for Upgrade", 1);
  switch (claim_upload_marker()) {
    case NO_UPLOAD:
      break;
    case IMAGE_CHECK_RUNNING:
      // An upload never overwrites the image that a check is working on.
      // It is refused as while an upgrade is prepared, which a check is the
      // start of; no recover step is asked for, as that would undo the
      // upgrade the check may be about to start.
      return refuse(592, "Preparing for Upgrade", 0);
    default:
      return refuse(593, "Already Uploading FW", 1);
  }
  reset_progress_file();
  if (parse_multipart_body() == PARSE_OK) return handle_request();

  // Failed or cancelled: the progress file stays as the parser left it.
  if (cancel_requested()) run_quiet_command(CANCEL_REMOVAL_COMMAND);
  emit_status(591, "Cancel Upload Process");
  clear_upload_marker();
  release_request_resources();
  request_upgrade_recover();
  return REFUSED;
}

int run_request_entry() {
  capture_cgi_env();
  // A link, an image or a form on another site, followed by an
  // administrator's browser, must not change the switch: such a request is
  // refused before anything is read, reset or marked.
  if (command_changes_switch(cgi_env.query_string) && cgi_request_from_other_site())
    return refuse(403, "Cross-Site Request Refused", 0);
  const char *method = cgi_env.request_method;
  if (text_equal_nocase(method, "post")) {
    if (text_equal_nocase(cgi_env.content_type, "application/x-www-form-urlencoded"))
      return parse_urlencoded_post();
    if (text_equal_nocase(cgi_env.content_type, "multipart/form-data"))
      return parse_multipart_post();
    return handle_request();
  }
  if (text_equal_nocase(method, "get")) {
    cgi_env.content_length = (int)text_length_within(cgi_env.query_string, 0x7fffffff);
    if (parse_urlencoded(cgi_env.query_string, cgi_env.content_length) != PARSE_OK)
      return refuse_form_data();
    return handle_request();
  }
  return handle_request();
}
