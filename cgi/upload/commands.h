// The application behind data.cgi: the command named by the query string.
#pragma once

// Performs the command of cgi_env.query_string and writes its JSON answer
// (content type header, then one line) on cgi_env.output; gives 0.
int handle_request();

// 1 when command (a whole query string) names a command that changes the
// switch: the two uploads, cancel_proc, image_check and
// cancel_upgrade_prepare. 0 for upload_status and unknown commands.
int command_changes_switch(const char *command);
