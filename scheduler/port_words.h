// Port selections: ports 1-52 as bits of two 32-bit words, written as
// hexadecimal words separated by ",". Port p is bit (p-1) mod 32 of word
// (p-1) / 32.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum {
  PORT_COUNT = 52,
  PORT_LIST_SIZE = 256,     // the port list text and its terminator
  REQUEST_BODY_SIZE = 2048  // 52 port entries of at most 31 characters, brackets, commas
};

struct PortWords {
  uint32_t word[2];
};

// Reads the words of text: pieces between "," in order, each the leading
// hexadecimal number of the piece (an optional 0x, the low 32 bits kept, 0
// when there is none). Pieces beyond the second and ports above 52 are
// ignored.
PortWords parsePortWords(const char *text);

bool portIsSet(const PortWords &ports, int port);
bool anyPortSet(const PortWords &ports);
PortWords portsAnd(const PortWords &a, const PortWords &b);

// The port list text into out (PORT_LIST_SIZE bytes, always terminated):
// runs of consecutive ports as "first-last", single ports alone, joined by
// "," ("1-3,5"); empty when no port is set.
void genPortList(const PortWords &ports, char *out);

// The request body into out (REQUEST_BODY_SIZE bytes, always terminated):
// "[" then one entry per port of `ports` in ascending order,
// {"portNo": N,"enable": true} when the port is set in `on`, false
// otherwise, joined by ",", then "]".
void buildRequestBody(const PortWords &ports, const PortWords &on, char *out);
