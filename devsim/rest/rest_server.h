// The REST service stand-in's connections: one process serves them all from
// one poll loop, so that idle or slow clients never hold up a request.
//
// Each connection reads its request into a buffer of at most
// kHeadSize + kBodySize bytes, is answered, and closes. A connection that
// neither sends nor takes anything for kIdleMs is closed. At most
// kMaxConnections are open: when a new one arrives beyond that, the one
// that has been idle the longest (a request not yet complete) makes room,
// so a real request is never refused for idle ones. Once the answers
// waiting to be sent hold kOutputBudget bytes, a GET is answered 503 (a
// change is always carried out and answered).
#pragma once

enum { kMaxConnections = 256, kIdleMs = 10000, kOutputBudget = 8 << 20 };

struct ServerOptions {
  const char *record;     // the request record's file, or null
  const char *on_reboot;  // the shell command run after an accepted reboot, or null
  const char *tmp_dir;    // where the switch's time files are
  const char *state_file; // where the ports, reboots and log are kept, or null
};

struct RestState;

// Serves the connections of listener (a listening socket) for ever.
void serveForever(int listener, RestState *state, const ServerOptions *options);
