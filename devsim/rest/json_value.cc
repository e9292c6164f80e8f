/*
 * Parses JSON text by recursive descent into a flat document: values become entries of one node
 * array, and decoded strings and member names go one after another into one text area. Nodes refer
 * to each other by index and to their text by offset, with -1 meaning none. jsonParse resets both
 * areas, reads one root value and requires that only blanks follow it. A failure anywhere ends the
 * whole parse and leaves the document partly filled, so its content counts only after a true
 * result. jsonMember then looks names up by walking the sibling links.
 */
#include "json_value.h"

#include <string.h>

#include "utf8.h"

namespace {

// Shared by all the readers. p only moves forward, and end is one past the last byte; the input
// needs no terminator, so p is compared with end before a byte is read.
struct Cursor {
  const char *p;
  const char *end;
  JsonDoc *doc;
};

void skipBlanks(Cursor *c) {
  while (c->p < c->end && (*c->p == ' ' || *c->p == '\t' || *c->p == '\n' || *c->p == '\r')) c->p++;
}

int newNode(Cursor *c, JsonKind kind) {
  if (c->doc->count >= kJsonMaxNodes) return -1;
  JsonNode *n = &c->doc->nodes[c->doc->count];
  n->kind = kind;
  // Index 0 and offset 0 are both valid, so the links start at -1 instead of zero.
  n->flag = false;
  n->integer = 0;
  n->text = -1;
  n->key = -1;
  n->first_child = -1;
  n->next = -1;
  return c->doc->count++;
}

bool putText(Cursor *c, char ch) {
  if (c->doc->text_used >= kJsonTextSize) return false;
  c->doc->text[c->doc->text_used++] = ch;
  return true;
}

// Encodes one code point in one to four bytes: U+00E9 becomes C3 A9. When the text area fills
// midway, the bytes already put stay there, but the caller fails the parse.
bool putUtf8(Cursor *c, unsigned cp) {
  if (cp < 0x80) return putText(c, (char)cp);
  if (cp < 0x800) return putText(c, (char)(0xC0 | (cp >> 6))) && putText(c, (char)(0x80 | (cp & 0x3F)));
  if (cp < 0x10000)
    return putText(c, (char)(0xE0 | (cp >> 12))) && putText(c, (char)(0x80 | ((cp >> 6) & 0x3F))) &&
           putText(c, (char)(0x80 | (cp & 0x3F)));
  return putText(c, (char)(0xF0 | (cp >> 18))) && putText(c, (char)(0x80 | ((cp >> 12) & 0x3F))) &&
         putText(c, (char)(0x80 | ((cp >> 6) & 0x3F))) && putText(c, (char)(0x80 | (cp & 0x3F)));
}

int hexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Four hexadecimal digits after "\u" (the cursor on the first), or -1.
long readHex4(Cursor *c) {
  if (c->end - c->p < 4) return -1;
  long cp = 0;
  for (int i = 0; i < 4; i++) {
    int d = hexDigit(*c->p++);
    if (d < 0) return -1;
    cp = cp * 16 + d;
  }
  return cp;
}

// The character of a \u escape (the cursor after the "u"), a surrogate pair
// joined into one; -1 for a lone surrogate. U+0000 is refused too: the
// service keeps its texts as terminated strings.
long readEscapedChar(Cursor *c) {
  long cp = readHex4(c);
  // A failed readHex4 gives -1, which is below 0xD800 and so is passed on as the failure.
  if (cp < 0xD800 || cp > 0xDFFF) return cp == 0 ? -1 : cp;
  if (cp > 0xDBFF || c->end - c->p < 2 || c->p[0] != '\\' || c->p[1] != 'u') return -1;
  c->p += 2;
  long low = readHex4(c);
  if (low < 0xDC00 || low > 0xDFFF) return -1;
  // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
  return 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
}

// A string at the cursor (on its opening quote), decoded into the text area;
// returns its offset, or -1. The raw text must be valid UTF-8, so every text
// the service keeps and answers is.
int readString(Cursor *c) {
  if (c->p >= c->end || *c->p != '"') return -1;
  c->p++;
  int start = c->doc->text_used;
  while (c->p < c->end && *c->p != '"') {
    unsigned char ch = (unsigned char)*c->p;
    // Raw control characters must be escaped. This also refuses a raw zero byte, which would cut
    // the kept text short.
    if (ch < 0x20) return -1;
    if (ch != '\\') {
      size_t length = utf8CharLength(c->p, (size_t)(c->end - c->p));
      if (length == 0) return -1;
      for (size_t i = 0; i < length; i++) {
        if (!putText(c, *c->p++)) return -1;
      }
      continue;
    }
    c->p++;
    if (c->p >= c->end) return -1;
    char esc = *c->p++;
    const char *plain = strchr("\"\\/bfnrt", esc);
    // strchr also finds the terminator of its list, so a zero byte after the backslash has to be
    // ruled out separately.
    if (esc != 0 && plain) {
      static const char kDecoded[] = "\"\\/\b\f\n\r\t";
      if (!putText(c, kDecoded[plain - "\"\\/bfnrt"])) return -1;
      continue;
    }
    if (esc != 'u') return -1;
    long cp = readEscapedChar(c);
    if (cp < 0 || !putUtf8(c, (unsigned)cp)) return -1;
  }
  if (c->p >= c->end) return -1;
  c->p++;
  // The terminator counts in text_used, so the next string starts behind it and an empty string
  // still gets an offset of its own.
  if (!putText(c, '\0')) return -1;
  return start;
}

bool readNumber(Cursor *c, JsonNode *n) {
  const char *s = c->p;
  if (c->p < c->end && *c->p == '-') c->p++;
  if (c->p >= c->end || *c->p < '0' || *c->p > '9') return false;
  // A leading zero stands alone: in 012 the number ends after the 0, and the caller then refuses
  // the 1 as neither separator nor end.
  if (*c->p == '0') {
    c->p++;
  } else {
    while (c->p < c->end && *c->p >= '0' && *c->p <= '9') c->p++;
  }
  bool whole = true;
  if (c->p < c->end && *c->p == '.') {
    whole = false;
    c->p++;
    if (c->p >= c->end || *c->p < '0' || *c->p > '9') return false;
    while (c->p < c->end && *c->p >= '0' && *c->p <= '9') c->p++;
  }
  if (c->p < c->end && (*c->p == 'e' || *c->p == 'E')) {
    whole = false;
    c->p++;
    if (c->p < c->end && (*c->p == '+' || *c->p == '-')) c->p++;
    if (c->p >= c->end || *c->p < '0' || *c->p > '9') return false;
    while (c->p < c->end && *c->p >= '0' && *c->p <= '9') c->p++;
  }
  n->kind = JSON_NUMBER;
  // The sign counts towards the 15 characters, so a negative integer has at most 14 digits. Longer
  // numbers, and those with a fraction or exponent such as 1.0 or 1e2, stay JSON_NUMBER with
  // integer 0. The limit also keeps the sum below from overflowing.
  if (!whole || c->p - s > 15) return true;  // beyond 15 digits: not an integer we use
  long long v = 0;
  for (const char *q = (*s == '-') ? s + 1 : s; q < c->p; q++) v = v * 10 + (*q - '0');
  n->kind = JSON_INT;
  n->integer = (*s == '-') ? -v : v;
  return true;
}

bool word(Cursor *c, const char *w) {
  size_t len = strlen(w);
  if ((size_t)(c->end - c->p) < len || memcmp(c->p, w, len) != 0) return false;
  c->p += len;
  return true;
}

int readValue(Cursor *c, int depth);

// Whether object node already has a member of that name: a name given twice
// is refused, since which of the two values counts would be a guess.
bool hasMember(const JsonDoc *doc, int node, const char *name) {
  for (int i = doc->nodes[node].first_child; i >= 0; i = doc->nodes[i].next) {
    if (strcmp(doc->text + doc->nodes[i].key, name) == 0) return true;
  }
  return false;
}

// Elements of an array or members of an object, linked under node.
bool readItems(Cursor *c, int node, bool members, int depth) {
  char close = members ? '}' : ']';
  c->p++;
  skipBlanks(c);
  if (c->p < c->end && *c->p == close) {
    c->p++;
    return true;
  }
  int last = -1;
  for (;;) {
    int key = -1;
    skipBlanks(c);
    if (members) {
      key = readString(c);
      if (key < 0 || hasMember(c->doc, node, c->doc->text + key)) return false;
      skipBlanks(c);
      if (c->p >= c->end || *c->p != ':') return false;
      c->p++;
    }
    int child = readValue(c, depth + 1);
    if (child < 0) return false;
    // newNode left the key at -1, which is what array elements keep. A member's key must be set
    // before the next round, since hasMember reads the key of every linked child.
    c->doc->nodes[child].key = key;
    if (last < 0) {
      c->doc->nodes[node].first_child = child;
    } else {
      c->doc->nodes[last].next = child;
    }
    last = child;
    skipBlanks(c);
    if (c->p >= c->end) return false;
    if (*c->p == close) {
      c->p++;
      return true;
    }
    if (*c->p != ',') return false;
    // A comma must be followed by another item: in [1,] the next readValue meets the bracket and
    // fails.
    c->p++;
  }
}

int readValue(Cursor *c, int depth) {
  // Bounds the recursion, and with it the stack used by deeply nested input. The root has depth 0,
  // so a value at depth kJsonMaxDepth is still read.
  if (depth > kJsonMaxDepth) return -1;
  skipBlanks(c);
  if (c->p >= c->end) return -1;
  int n;
  switch (*c->p) {
    case '{':
    case '[': {
      bool members = *c->p == '{';
      // The container takes its node before its children do, so the root is always node 0.
      n = newNode(c, members ? JSON_OBJECT : JSON_ARRAY);
      if (n < 0 || !readItems(c, n, members, depth)) return -1;
      return n;
    }
    case '"': {
      n = newNode(c, JSON_STRING);
      if (n < 0) return -1;
      int t = readString(c);
      if (t < 0) return -1;
      c->doc->nodes[n].text = t;
      return n;
    }
    case 't':
    case 'f':
      n = newNode(c, JSON_BOOL);
      if (n < 0) return -1;
      c->doc->nodes[n].flag = *c->p == 't';
      return word(c, *c->p == 't' ? "true" : "false") ? n : -1;
    case 'n':
      n = newNode(c, JSON_NULL);
      return (n >= 0 && word(c, "null")) ? n : -1;
    default:
      n = newNode(c, JSON_NUMBER);
      return (n >= 0 && readNumber(c, &c->doc->nodes[n])) ? n : -1;
  }
}

}  // namespace

bool jsonParse(const char *data, size_t size, JsonDoc *doc) {
  doc->count = 0;
  doc->text_used = 0;
  Cursor c{data, data + size, doc};
  // The first node taken has index 0, so any other result is the -1 of a failure.
  if (readValue(&c, 0) != 0) return false;
  skipBlanks(&c);
  return c.p == c.end;
}

int jsonMember(const JsonDoc *doc, int obj, const char *name) {
  // A negative obj is accepted, so the result of one lookup can be passed straight to the next and
  // a missing outer member simply yields -1 again.
  if (obj < 0 || doc->nodes[obj].kind != JSON_OBJECT) return -1;
  for (int i = doc->nodes[obj].first_child; i >= 0; i = doc->nodes[i].next) {
    if (strcmp(doc->text + doc->nodes[i].key, name) == 0) return i;
  }
  return -1;
}
