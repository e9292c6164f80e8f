// The process entry of data.cgi: captures the environment, chooses the
// parser, applies the upload guards to a multipart body, and hands over to
// the application.
#pragma once

// The largest URL-encoded body that is read, whatever the size limit in force.
enum { URLENCODED_BODY_LIMIT = 1048576 };

// Runs one request; gives the process result: that of handle_request, or -1
// after a status answer.
int run_request_entry();
