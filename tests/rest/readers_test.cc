// The REST service stand-in's readers at their edges: UTF-8 characters, the
// JSON reader's limits and texts, and the HTTP reader's head and body.
#include <cstring>

#include "http_request.h"
#include "json_value.h"
#include "testlib.h"
#include "utf8.h"

namespace {

JsonDoc doc;

bool parses(const char *text) { return jsonParse(text, strlen(text), &doc); }

// The text of the root's member name (a string), or null.
const char *textOf(const char *name) {
  int n = jsonMember(&doc, 0, name);
  return n >= 0 && doc.nodes[n].kind == JSON_STRING ? doc.text + doc.nodes[n].text : nullptr;
}

// A value nested depth arrays deep.
const char *nested(int depth) {
  static char text[128];
  memset(text, '[', (size_t)depth);
  memset(text + depth, ']', (size_t)depth);
  text[2 * depth] = '\0';
  return text;
}

HttpParse parseHttp(const char *text, HttpRequest *request) {
  return httpParseRequest(text, strlen(text), request);
}

}  // namespace

TEST(utf8_characters) {
  struct {
    const char *bytes;
    size_t length;
  } cases[] = {
      {"a", 1},
      {"\xc3\xa9", 2},          // é
      {"\xef\xbf\xbd", 3},      // U+FFFD
      {"\xf4\x8f\xbf\xbf", 4},  // U+10FFFF, the last
      {"\xf4\x90\x80\x80", 0},  // beyond U+10FFFF
      {"\xc1\xbf", 0},          // overlong
      {"\xe0\x9f\xbf", 0},      // overlong
      {"\xed\xa0\x80", 0},      // a surrogate
      {"\x80", 0},              // a continuation byte alone
      {"\xe2\x82", 0},          // cut off
      {"\xff", 0},
  };
  for (const auto &c : cases) CHECK_EQ(utf8CharLength(c.bytes, strlen(c.bytes)), c.length);
  CHECK_EQ(utf8Count("a\xc3\xa9\xf0\x9f\x98\x80"), 3);
}

TEST(json_texts) {
  CHECK(parses("{\"Log\": \"\\ud83d\\ude00 \\u00e9\\n\"}"));
  CHECK_STREQ(textOf("Log"), "\xf0\x9f\x98\x80 \xc3\xa9\n");
  CHECK(parses("{\"Log\": \"\xf0\x9f\x98\x80\"}"));
  CHECK_STREQ(textOf("Log"), "\xf0\x9f\x98\x80");
  const char *refused[] = {
      "{\"Log\": \"\\u0000\"}",       "{\"Log\": \"\\ud83d\"}",     "{\"Log\": \"\\ud83d\\u0041\"}",
      "{\"Log\": \"\\ude00\\ud83d\"}", "{\"Log\": \"\xc3\"}",        "{\"Log\": \"\\x41\"}",
      "{\"Log\": \"\\u12\"}",          "{\"Log\": \"tab\there\"}",
  };
  for (const char *text : refused) CHECK(!parses(text));
}

TEST(json_names_given_twice) {
  CHECK(!parses("{\"port\": 1, \"port\": 1}"));
  CHECK(!parses("[{\"a\": 1, \"b\": {\"c\": 1, \"c\": 2}}]"));
  // The same name in two objects is no repetition.
  CHECK(parses("[{\"portNo\": 1, \"enable\": true}, {\"portNo\": 2, \"enable\": false}]"));
  CHECK(parses("{\"a\": {\"a\": 1}}"));
}

TEST(json_limits) {
  CHECK(parses(nested(kJsonMaxDepth + 1)));  // the root and 16 levels below it
  CHECK(!parses(nested(kJsonMaxDepth + 2)));
  // An array of 1024 elements takes one node beyond the pool; of 1023, all of it.
  static char many[4 * kJsonMaxNodes];
  size_t used = 0;
  many[used++] = '[';
  for (int i = 0; i < kJsonMaxNodes; i++) {
    if (i) many[used++] = ',';
    many[used++] = '0';
  }
  many[used++] = ']';
  many[used] = '\0';
  CHECK(!parses(many));
  memcpy(many + used - 3, "]", 2);
  CHECK(parses(many));
}

TEST(json_numbers) {
  CHECK(parses("{\"port\": -52}"));
  CHECK_EQ(doc.nodes[jsonMember(&doc, 0, "port")].kind, JSON_INT);
  CHECK_EQ(doc.nodes[jsonMember(&doc, 0, "port")].integer, -52);
  CHECK(parses("{\"port\": 1.0}"));
  CHECK_EQ(doc.nodes[jsonMember(&doc, 0, "port")].kind, JSON_NUMBER);
  CHECK(parses("{\"port\": 1234567890123456}"));  // 16 digits: not an integer it uses
  CHECK_EQ(doc.nodes[jsonMember(&doc, 0, "port")].kind, JSON_NUMBER);
  const char *refused[] = {"01", "-", "1.", ".5", "1e", "+1", "0x10", "1 2"};
  for (const char *text : refused) CHECK(!parses(text));
}

TEST(http_head_and_body) {
  HttpRequest r;
  CHECK_EQ(parseHttp("PATCH /api/ports/poe?x HTTP/1.1\r\ncontent-length: 2\r\n\r\n[]", &r), HTTP_OK);
  CHECK_STREQ(r.method, "PATCH");
  CHECK_STREQ(r.path, "/api/ports/poe");
  CHECK_EQ(r.body_size, 2);
  CHECK(memcmp(r.body, "[]", 2) == 0);
  // Bytes after the body (a second request) are not part of it.
  CHECK_EQ(parseHttp("POST / HTTP/1.1\r\nContent-Length: 1\r\n\r\nxyz", &r), HTTP_OK);
  CHECK_EQ(r.body_size, 1);
  CHECK_EQ(parseHttp("POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nxy", &r), HTTP_INCOMPLETE);
  CHECK_EQ(parseHttp("GET / HTTP/1.1\r\nHost: a\r\n", &r), HTTP_INCOMPLETE);
  CHECK_EQ(parseHttp("POST / HTTP/1.1\r\nContent-Length: 65536\r\n\r\n", &r), HTTP_INCOMPLETE);
  CHECK_EQ(parseHttp("POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\n", &r), HTTP_TOO_LARGE);
  CHECK_EQ(parseHttp("POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n{}", &r), HTTP_OK);
  CHECK_EQ(parseHttp("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", &r), HTTP_BAD);
  CHECK_EQ(parseHttp("POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", &r), HTTP_BAD);
  CHECK_EQ(parseHttp("GET  / HTTP/1.1\r\n\r\n", &r), HTTP_BAD);
  CHECK_EQ(parseHttp("GET / HTTP/2\r\n\r\n", &r), HTTP_BAD);
  // The head may fill kHeadSize exactly, and no more.
  static char head[kHeadSize + 8];
  const char start[] = "GET / HTTP/1.1\r\nX: ";
  memcpy(head, start, sizeof start - 1);
  memset(head + sizeof start - 1, 'a', kHeadSize - (sizeof start - 1) - 4);
  memcpy(head + kHeadSize - 4, "\r\n\r\n", 5);
  CHECK_EQ(parseHttp(head, &r), HTTP_OK);
  memcpy(head + kHeadSize - 3, "a\r\n\r\n", 6);
  CHECK_EQ(parseHttp(head, &r), HTTP_BAD);
}

TEST_MAIN()
