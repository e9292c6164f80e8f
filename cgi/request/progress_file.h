// The upload progress file and the cancel file.
#pragma once

// Replaces the progress file whole with "%d\n": the line goes into a
// temporary file in /tmp/cgi that is then renamed over the progress file, so
// a poller never reads it empty. Skipped silently when it cannot be written.
void write_progress_file(int percent);

// Writes "0\n" as write_progress_file does, and removes the temporary files
// that writers killed between writing and renaming left in /tmp/cgi
// ("cgic_progress.<pid>" of a process that has ended).
void reset_progress_file();

// 1 when the cancel file is present (readable), else 0.
int cancel_requested();

// The upload percentage of n stored bytes against upload_size, as
// (int)((float)n / (float)upload_size * 100.0f), saturated to the int range.
// For upload_size 0 or less (bodies of 200 bytes or less) it is 0 for no
// byte and 100 once any byte is stored.
int upload_percentage(int n, int upload_size);

// The smallest byte count above n whose percentage differs from that of n,
// or limit + 1 when there is none up to limit.
int next_percentage_change(int n, int upload_size, int limit);

// Whether the text of /proc/<pid>/stat shows a process that has ended (a
// zombie or dead): the state follows the name in parentheses, which may
// itself hold blanks and parentheses.
int stat_shows_ended(const char *stat);

// "cgic_progress.<digits>": the pid of the writer of that temporary file,
// or 0 for any other name (and for a number beyond the int range).
int temp_file_pid(const char *name);
