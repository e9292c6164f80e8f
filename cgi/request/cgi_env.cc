#include "request/cgi_env.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "request/ascii_text.h"
#include "request/form_entries.h"
#include "request/snapshot.h"

cgi_environment cgi_env;

const char **const cgi_env_texts[CGI_ENV_TEXT_COUNT] = {
    &cgi_env.server_software, &cgi_env.server_name,     &cgi_env.gateway_interface,
    &cgi_env.server_protocol, &cgi_env.server_port,     &cgi_env.request_method,
    &cgi_env.path_info,       &cgi_env.path_translated, &cgi_env.script_name,
    &cgi_env.query_string,    &cgi_env.remote_host,     &cgi_env.remote_addr,
    &cgi_env.auth_type,       &cgi_env.remote_user,     &cgi_env.remote_ident,
    &cgi_env.content_type,    &cgi_env.http_accept,     &cgi_env.http_user_agent,
    &cgi_env.http_referer,    &cgi_env.http_cookie};
int hex_digit_value[256];

const char *env_or_empty(const char *name) {
  const char *value = getenv(name);
  return value ? value : "";
}

int text_to_int(const char *text) {
  const char *p = text;
  while (is_ascii_blank(*p)) ++p;
  int negative = 0;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > (long long)INT_MAX + 1) value = (long long)INT_MAX + 1;  // saturate, keep going
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return (int)value;
}

static void fill_hex_digit_value() {
  memset(hex_digit_value, 0, sizeof hex_digit_value);
  for (int d = 0; d < 10; ++d) hex_digit_value['0' + d] = d;
  for (int d = 0; d < 6; ++d) {
    hex_digit_value['A' + d] = 10 + d;
    hex_digit_value['a' + d] = 10 + d;
  }
}

// The boundary search walks the ";" separated parameters; each ";" is
// replaced by the end of text, so the buffer keeps only the media type. A
// blank before the first ";" stays part of the media type.
void split_content_type(char *buffer, const char **boundary) {
  static const char prefix[] = "boundary=";
  *boundary = "";
  char *search = buffer;
  char *semicolon;
  while ((semicolon = strchr(search, ';')) != nullptr) {
    *semicolon = '\0';
    char *param = semicolon + 1;
    while (is_ascii_blank(*param)) ++param;
    size_t i = 0;
    while (i < sizeof prefix - 1 && ascii_lower(param[i]) == prefix[i]) ++i;
    if (i == sizeof prefix - 1) {
      char *value = param + i;
      char *end = value;
      while (*end && !is_ascii_blank(*end)) ++end;
      *end = '\0';
      *boundary = value;
      return;
    }
    search = param;
  }
}

// The text fields and their variables, in the order they are captured:
// one loop rather than a call per field, as each call would be code of its
// own that every request's process runs once.
namespace {
struct env_text_source {
  const char *name;
  const char **field;
};
const env_text_source request_texts[] = {
    {"SERVER_SOFTWARE", &cgi_env.server_software}, {"SERVER_NAME", &cgi_env.server_name},
    {"GATEWAY_INTERFACE", &cgi_env.gateway_interface},
    {"SERVER_PROTOCOL", &cgi_env.server_protocol}, {"SERVER_PORT", &cgi_env.server_port},
    {"REQUEST_METHOD", &cgi_env.request_method},   {"PATH_INFO", &cgi_env.path_info},
    {"PATH_TRANSLATED", &cgi_env.path_translated}, {"SCRIPT_NAME", &cgi_env.script_name},
    {"QUERY_STRING", &cgi_env.query_string},       {"REMOTE_HOST", &cgi_env.remote_host},
    {"REMOTE_ADDR", &cgi_env.remote_addr},         {"AUTH_TYPE", &cgi_env.auth_type},
    {"REMOTE_USER", &cgi_env.remote_user},         {"REMOTE_IDENT", &cgi_env.remote_ident}};
const env_text_source http_texts[] = {{"HTTP_ACCEPT", &cgi_env.http_accept},
                                      {"HTTP_USER_AGENT", &cgi_env.http_user_agent},
                                      {"HTTP_REFERER", &cgi_env.http_referer},
                                      {"HTTP_COOKIE", &cgi_env.http_cookie}};

void capture_texts(const env_text_source *sources, size_t count) {
  for (size_t i = 0; i < count; ++i) *sources[i].field = env_or_empty(sources[i].name);
}
}  // namespace

void capture_cgi_env() {
  // Whatever an earlier capture in this process left (tests capture again).
  release_request_resources();
  free_partial_snapshot_texts();
  fill_hex_digit_value();
  capture_texts(request_texts, sizeof request_texts / sizeof *request_texts);

  // At most 1023 characters; a boundary beyond that point is lost or cut.
  const char *type = env_or_empty("CONTENT_TYPE");
  size_t length = text_length_within(type, CONTENT_TYPE_BUFFER_SIZE - 1);
  memcpy(cgi_env.content_type_buffer, type, length);
  cgi_env.content_type_buffer[length] = '\0';
  split_content_type(cgi_env.content_type_buffer, &cgi_env.multipart_boundary);
  cgi_env.content_type = cgi_env.content_type_buffer;

  cgi_env.content_length = text_to_int(env_or_empty("CONTENT_LENGTH"));
  cgi_env.upload_size = cgi_env.content_length < INT_MIN + 200 ? INT_MIN
                                                                : cgi_env.content_length - 200;
  capture_texts(http_texts, sizeof http_texts / sizeof *http_texts);

  form_entries = nullptr;
  cgi_env.input = stdin;
  cgi_env.output = stdout;
  cgi_env.env_restored = 0;
}
