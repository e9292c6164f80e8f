// The tool's own messages: one funnel, so each starts with the tool's name
// and its format is checked against its arguments. The texts that other
// programs or people rely on word for word (the header prints, "strerror:",
// "%s is not a file", "filename %s ", the system errors printed as perror
// prints them) keep their own forms and do not come through here.
#pragma once

// Prints "Blobsmith: " and the formatted text on standard error.
void tool_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
