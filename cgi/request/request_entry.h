// The process entry of data.cgi: captures the environment, chooses the
// parser, applies the upload guards to a multipart body, and hands over to
// the application.
#pragma once

#define SIZE_LIMIT_FILE_PATH "/tmp/cgi/data_cgi_file_size_limit"
// The largest URL-encoded body that is read, whatever the size limit in force.
enum { URLENCODED_BODY_LIMIT = 1048576 };

#define CANCEL_REMOVAL_COMMAND "(sleep 2 ; rm /tmp/cgi/Cancel_Cgic_Process.txt > /dev/null) &"

// Runs one request; gives the process result: that of handle_request, or -1
// after a status answer.
int run_request_entry();

// The application's request handler (cgi/upload); gives 0.
int handle_request();

// The upload size limit in force: bytes in *limit and megabytes in
// *megabytes, read from the size limit file (30 MB when the file is missing,
// empty, unreadable or holds 0).
void read_upload_size_limit(int *limit, int *megabytes);
