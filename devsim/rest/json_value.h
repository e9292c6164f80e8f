// A small JSON reader for the REST service's request bodies: the whole text
// is parsed into a fixed pool of nodes (no allocation), enough for the port
// lists and the small objects the service takes. Anything beyond the pool,
// deeper than kJsonMaxDepth or not JSON fails the parse, and so does what
// the service could only keep by guessing: a member name given twice in one
// object, a text that is not valid UTF-8, a lone surrogate, and U+0000.
#pragma once

#include <stddef.h>

enum JsonKind { JSON_NULL, JSON_BOOL, JSON_INT, JSON_NUMBER, JSON_STRING, JSON_ARRAY, JSON_OBJECT };

enum { kJsonMaxNodes = 1024, kJsonMaxDepth = 16, kJsonTextSize = 8192 };

struct JsonNode {
  JsonKind kind;
  bool flag;          // JSON_BOOL
  long long integer;  // JSON_INT (a number without fraction or exponent)
  int text;           // JSON_STRING: offset of the decoded text in JsonDoc::text
  int key;            // member of an object: offset of its decoded name, else -1
  int first_child;    // JSON_ARRAY, JSON_OBJECT: first element, or -1
  int next;           // next element of the parent, or -1
};

struct JsonDoc {
  JsonNode nodes[kJsonMaxNodes];
  int count;
  char text[kJsonTextSize];  // decoded strings, each terminated
  int text_used;
};

// Parses size bytes of data into doc; the root is node 0. Returns false for
// anything that is not one JSON value (with blanks around it) or does not fit.
bool jsonParse(const char *data, size_t size, JsonDoc *doc);

// The member named name of object node obj, or -1.
int jsonMember(const JsonDoc *doc, int obj, const char *name);
