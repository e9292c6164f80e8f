// The process-wide record of the CGI request, filled once at process entry.
#pragma once
#include <cstdio>

// Size of the buffer that holds CONTENT_TYPE (media type and boundary).
enum { CONTENT_TYPE_BUFFER_SIZE = 1024 };

struct cgi_environment {
  // Every text is never null: an unset variable reads as "". They point into
  // the process environment, except after load_request_snapshot, which
  // replaces them with allocated texts and sets env_restored.
  const char *server_software;
  const char *server_name;
  const char *gateway_interface;
  const char *server_protocol;
  const char *server_port;
  const char *request_method;
  const char *path_info;
  const char *path_translated;
  const char *script_name;
  const char *query_string;
  const char *remote_host;
  const char *remote_addr;
  const char *auth_type;
  const char *remote_user;
  const char *remote_ident;
  // The media type only (cut at the first ";"); points at content_type_buffer
  // unless a snapshot load replaced it.
  const char *content_type;
  // The boundary= parameter of CONTENT_TYPE, "" when there is none; always
  // inside content_type_buffer.
  const char *multipart_boundary;
  int content_length;
  int upload_size;  // content_length - 200, the estimated size of an uploaded file
  const char *http_accept;
  const char *http_user_agent;
  const char *http_referer;
  const char *http_cookie;
  FILE *input;
  FILE *output;
  int env_restored;
  char content_type_buffer[CONTENT_TYPE_BUFFER_SIZE];
};

extern cgi_environment cgi_env;

// The twenty CGI variable texts of cgi_env, in the order a request snapshot
// stores them.
enum { CGI_ENV_TEXT_COUNT = 20 };
extern const char **const cgi_env_texts[CGI_ENV_TEXT_COUNT];

// Value of each hexadecimal digit character, 0 for every other byte.
extern int hex_digit_value[256];

// The value of an environment variable, or "" when it is not set.
const char *env_or_empty(const char *name);

// Fills hex_digit_value and captures the environment into cgi_env:
// texts, media type and boundary, content_length and upload_size, the
// streams (stdin, stdout), an empty form entry list and env_restored cleared.
void capture_cgi_env();

// Splits a content type text in place (buffer of CONTENT_TYPE_BUFFER_SIZE,
// terminated) into the media type and the boundary; both point into it.
void split_content_type(char *buffer, const char **boundary);

// Conversion as by atoi (leading blanks, optional sign, decimal digits),
// without overflow: values beyond the int range saturate.
int text_to_int(const char *text);
