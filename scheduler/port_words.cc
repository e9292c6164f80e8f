/*
 * Turns hexadecimal text into a two-word port mask, and the mask into a port list or a JSON
 * request body. parsePortWords clears the bits above port 52, and both writers walk ports 1 to 52
 * through portIsSet, appending at a running offset into a buffer that must have the size the
 * header names.
 */
#include "port_words.h"

#include <stdio.h>
#include <string.h>

static int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

PortWords parsePortWords(const char *text) {
  PortWords ports = {{0, 0}};
  const char *p = text;
  for (int w = 0; w < 2 && *p; ++w) {
    while (*p == ' ' || *p == '\t') ++p;
    // The prefix is skipped only before a digit; in a bare 0x the 0 is read and the x ends the
    // number.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexDigit(p[2]) >= 0) p += 2;
    uint32_t value = 0;
    for (int d; (d = hexDigit(*p)) >= 0; ++p) value = (value << 4) | static_cast<uint32_t>(d);
    ports.word[w] = value;
    p = strchr(p, ',');
    if (!p) break;
    ++p;
  }
  ports.word[1] &= (1u << (PORT_COUNT - 32)) - 1;  // port 52 is bit 19 of word 1
  return ports;
}

bool portIsSet(const PortWords &ports, int port) {
  // Keeps the index within the two words; port 33 gives word 1, bit 0.
  if (port < 1 || port > PORT_COUNT) return false;
  return (ports.word[(port - 1) / 32] >> ((port - 1) % 32)) & 1u;
}

// Tests whole words, so it relies on the bits above port 52 being clear, as parsePortWords leaves
// them.
bool anyPortSet(const PortWords &ports) { return ports.word[0] != 0 || ports.word[1] != 0; }

PortWords portsAnd(const PortWords &a, const PortWords &b) {
  return PortWords{{a.word[0] & b.word[0], a.word[1] & b.word[1]}};
}

void genPortList(const PortWords &ports, char *out) {
  size_t used = 0;
  out[0] = '\0';
  for (int port = 1; port <= PORT_COUNT; ++port) {
    if (!portIsSet(ports, port)) continue;
    int last = port;
    while (last < PORT_COUNT && portIsSet(ports, last + 1)) ++last;
    const char *separator = used ? "," : "";
    int n = last > port ? snprintf(out + used, PORT_LIST_SIZE - used, "%s%d-%d", separator, port, last)
                        : snprintf(out + used, PORT_LIST_SIZE - used, "%s%d", separator, port);
    if (n < 0 || static_cast<size_t>(n) >= PORT_LIST_SIZE - used) break;  // cannot happen for 52 ports
    used += static_cast<size_t>(n);
    // The loop's ++port then moves on to last + 1, which is unset or past the end.
    port = last;
  }
}

void buildRequestBody(const PortWords &ports, const PortWords &on, char *out) {
  size_t used = 0;
  out[used++] = '[';
  for (int port = 1; port <= PORT_COUNT; ++port) {
    if (!portIsSet(ports, port)) continue;
    size_t room = REQUEST_BODY_SIZE - 2 - used;  // "]" and the terminator stay free
    // used is 1 right after the bracket, so only later entries get a comma.
    int n = snprintf(out + used, room, "%s{\"portNo\": %d,\"enable\": %s}", used > 1 ? "," : "",
                     port, portIsSet(on, port) ? "true" : "false");
    if (n < 0 || static_cast<size_t>(n) >= room) break;  // cannot happen for 52 ports
    used += static_cast<size_t>(n);
  }
  out[used++] = ']';
  out[used] = '\0';
}
