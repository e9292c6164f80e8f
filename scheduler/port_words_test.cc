/*
 * Checks the list text, the parsed words and the request body, with masks that reach the edges:
 * bit 31, port 33 and port 52.
 */
#include "port_words.h"

#include <string.h>

#include "testlib.h"

static const char *portList(const char *words) {
  static char out[PORT_LIST_SIZE];
  genPortList(parsePortWords(words), out);
  return out;
}

TEST(port_lists_join_runs_and_single_ports) {
  // Hexadecimal 17 is binary 10111: bits 0 to 2 and bit 4, thus ports 1-3 and 5.
  CHECK_STREQ(portList("17,0"), "1-3,5");
  CHECK_STREQ(portList("11,1"), "1,5,33");
  CHECK_STREQ(portList("f,1"), "1-4,33");
  CHECK_STREQ(portList("c0,0"), "7-8");
  CHECK_STREQ(portList("0,0"), "");
  CHECK_STREQ(portList("80000000,0"), "32");
  // Bit 31 of word 0 and bit 0 of word 1 are neighbouring ports, so the run crosses the words.
  CHECK_STREQ(portList("80000000,1"), "32-33");
  CHECK_STREQ(portList("ffffffff,fffff"), "1-52");
  CHECK_STREQ(portList("0,ffffffff"), "33-52");  // bits above port 52 are ignored
  CHECK_STREQ(portList("55555555,55555"), "1,3,5,7,9,11,13,15,17,19,21,23,25,27,29,31,33,35,37,39,41,43,45,47,49,51");
}

TEST(words_are_read_as_hexadecimal_pieces) {
  PortWords p = parsePortWords("0x10,2,ffff");
  CHECK_EQ(p.word[0], 0x10u);
  CHECK_EQ(p.word[1], 2u);
  p = parsePortWords("123456789,");  // the low 32 bits
  CHECK_EQ(p.word[0], 0x23456789u);
  CHECK_EQ(p.word[1], 0u);
  p = parsePortWords("zz,3");
  CHECK_EQ(p.word[0], 0u);
  CHECK_EQ(p.word[1], 3u);
  p = parsePortWords("");
  CHECK(!anyPortSet(p));
  // 80000 is bit 19, port 52; 100000 below is bit 20, one port too many.
  CHECK(portIsSet(parsePortWords("0,80000"), 52));
  CHECK(!portIsSet(parsePortWords("0,100000"), 53));
}

TEST(request_bodies_list_every_selected_port_in_order) {
  static char body[REQUEST_BODY_SIZE];
  // 6 selects ports 2 and 3; 2 turns on port 2 alone.
  buildRequestBody(parsePortWords("6,0"), parsePortWords("2,0"), body);
  CHECK_STREQ(body, "[{\"portNo\": 2,\"enable\": true},{\"portNo\": 3,\"enable\": false}]");
  buildRequestBody(parsePortWords("0,0"), parsePortWords("0,0"), body);
  CHECK_STREQ(body, "[]");
  PortWords all = parsePortWords("ffffffff,fffff");
  buildRequestBody(all, PortWords{{0, 0}}, body);
  // Two brackets and 52 entries of 31 characters, each counted with a comma, less the comma the
  // first one lacks.
  CHECK_EQ(strlen(body), 2 + 52 * 31 - 1 - 9);  // ports 1-9 have one digit fewer
  CHECK(strstr(body, "{\"portNo\": 52,\"enable\": false}]") != nullptr);
}

TEST_MAIN()
