// The request handler of data.cgi. Answers every query with the
// unknown-command JSON until the commands are in place.
#include <cstdio>

#include "request/cgi_env.h"
#include "request/headers.h"
#include "request/request_entry.h"

int handle_request() {
  emit_content_type("application/json");
  fputs("{\"cgi_res\":{", cgi_env.output);
  fprintf(cgi_env.output, "\"errCode\": %d,\"message\":\"%s\"}}", 0, "Query not exist");
  return 0;
}
