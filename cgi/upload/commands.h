// The application behind data.cgi: the command named by the query string.
#pragma once

// Performs the command of cgi_env.query_string and writes its JSON answer
// (content type header, then one line) on cgi_env.output; gives 0.
int handle_request();
