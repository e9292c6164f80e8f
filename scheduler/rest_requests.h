// The command lines that reach the switch's REST service through curl.
#pragma once
#include <stddef.h>

enum { REST_COMMAND_SIZE = 2304 };  // a request body of 2048 bytes and the rest of the line

enum LogKind { LOG_REBOOT, LOG_RESET, LOG_ON, LOG_OFF };

// The set-port-power request for body into out (REST_COMMAND_SIZE bytes);
// withSemicolon gives the form that ends in ";".
void portPowerRequest(const char *body, bool withSemicolon, char *out);

// The reboot request.
extern const char kRebootRequest[];

// The log entry command line into out (REST_COMMAND_SIZE bytes); the port
// list text is used by the reset, on and off entries.
void logRequest(LogKind kind, const char *portList, char *out);
