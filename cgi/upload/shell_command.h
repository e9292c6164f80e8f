// Shell command lines that data.cgi runs without reading their output.
// None of them may write into the answer on standard output, and none may
// keep the web server's pipes open once data.cgi has answered.
#pragma once

// Runs command through /bin/sh and waits for the shell. Standard input and
// output are /dev/null; standard error stays the server's log. Gives the
// shell's exit status, or -1 when it could not be run or was killed.
int run_shell_command(const char *command);

// Runs a command line that puts its work in the background ("... &") with
// /dev/null as standard input, output and error, so that the work holds
// none of the request's streams. Waits only for the shell itself.
int start_background_command(const char *command);
