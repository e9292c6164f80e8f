#include <stdarg.h>
#include <string.h>

#include "testlib.h"
#include "ztsystemexec.h"

// The packer takes its arguments as a va_list, the way the client call
// passes them on.
static INT4 pack(const CHR1 *input, BOOL1 output, const CHR1 *path,
                 UINT4 size, CHR1 *buf, ...) {
  va_list args;
  va_start(args, buf);
  INT4 r = Zt_System_Pack_Client_Exec_Message(input, output, path, args, size, buf);
  va_end(args);
  return r;
}

TEST(request_packs_fields_in_order) {
  CHR1 buf[ZT_SYSTEM_EXEC_MSG_LEN];
  CHECK_EQ(pack(nullptr, 1, "/bin/ls", sizeof buf, buf, "ls", "-l", nullptr), 0);
  CHECK_STREQ(buf, "\r\tT\t/bin/ls\tls\t-l\t\n");
  // An empty input packs exactly like none.
  CHECK_EQ(pack("", 0, "/bin/ls", sizeof buf, buf, "ls", nullptr), 0);
  CHECK_STREQ(buf, "\r\tF\t/bin/ls\tls\t\n");
  CHECK_EQ(pack("a b\n", 0, "/bin/cat", sizeof buf, buf, "cat", nullptr), 0);
  CHECK_STREQ(buf, "\ra b\n\tF\t/bin/cat\tcat\t\n");
  // Without arguments it still packs; the server refuses it.
  CHECK_EQ(pack(nullptr, 0, "/p", sizeof buf, buf, nullptr), 0);
  CHECK_STREQ(buf, "\r\tF\t/p\t\n");
}

TEST(request_pack_refuses_what_cannot_be_carried) {
  CHR1 buf[ZT_SYSTEM_EXEC_MSG_LEN];
  CHECK_EQ(pack(nullptr, 1, nullptr, sizeof buf, buf, "ls", nullptr), -1);
  CHECK_EQ(pack(nullptr, 1, "/bin/ls", sizeof buf, nullptr, "ls", nullptr), -1);
  CHECK_EQ(pack(nullptr, 1, "/bin/ls", 1, buf, "ls", nullptr), -1);
  // "\r\tT\t/bin/ls\tls\t\n" is 16 characters: it needs 17 bytes.
  CHECK_EQ(pack(nullptr, 1, "/bin/ls", 17, buf, "ls", nullptr), 0);
  CHECK_EQ(pack(nullptr, 1, "/bin/ls", 16, buf, "ls", nullptr), -1);
  CHR1 small[20];
  memset(small, 'x', sizeof small);
  CHECK_EQ(pack(nullptr, 1, "/bin/ls", 16, small, "ls", "-l", nullptr), -1);
  CHECK_EQ(small[16], 'x');  // never past the given size
}

#define TEN "a", "a", "a", "a", "a", "a", "a", "a", "a", "a"
TEST(request_pack_takes_at_most_thirty_arguments) {
  CHR1 buf[ZT_SYSTEM_EXEC_MSG_LEN];
  CHECK_EQ(pack(nullptr, 0, "/p", sizeof buf, buf, TEN, TEN, TEN, nullptr), 0);
  CHECK_EQ(pack(nullptr, 0, "/p", sizeof buf, buf, TEN, TEN, TEN, "a", nullptr), -1);
}

struct parsed_request {
  INT4 result;
  CHR1 *input;
  BOOL1 output;
  CHR1 *path;
  CHR1 *argv[ZT_SYSTEM_EXEC_ARGV_LEN + 1];
};

static parsed_request parse(CHR1 *text, UINT4 argv_len = ZT_SYSTEM_EXEC_ARGV_LEN) {
  parsed_request r;
  memset(&r, 0, sizeof r);
  r.output = 7;
  r.result = Zt_System_Parse_Client_Exec_Message(text, &r.input, &r.output,
                                                 &r.path, argv_len, r.argv);
  return r;
}

TEST(request_parse_cuts_fields) {
  CHR1 text[] = "\r\tT\t/bin/ls\tls\t-l\t\n";
  parsed_request r = parse(text);
  CHECK_EQ(r.result, 0);
  CHECK(r.input == nullptr);
  CHECK_EQ(r.output, 1);
  CHECK_STREQ(r.path, "/bin/ls");
  CHECK_STREQ(r.argv[0], "ls");
  CHECK_STREQ(r.argv[1], "-l");
  CHECK(r.argv[2] == nullptr);

  CHR1 with_input[] = "\rline 1\nline 2\tx\t/bin/cat\tcat\t\t\nignored";
  r = parse(with_input);
  CHECK_EQ(r.result, 0);
  CHECK_STREQ(r.input, "line 1\nline 2");
  CHECK_EQ(r.output, 0);  // any flag but T
  CHECK_STREQ(r.path, "/bin/cat");
  CHECK_STREQ(r.argv[0], "cat");
  CHECK_STREQ(r.argv[1], "");
  CHECK(r.argv[2] == nullptr);
}

TEST(request_parse_refuses_malformed_texts) {
  const char *bad[] = {
      "",                       // empty
      "\r",                     // too short
      "x\tT\t/p\tp\t\n",        // no CR
      "\rabc",                  // input without its TAB
      "\r\t",                   // ends where the flag belongs
      "\r\tT",                  // no TAB behind the flag
      "\r\tTT\t/p\tp\t\n",      // two flag characters
      "\r\tT\t/p",              // path without its TAB
      "\r\tT\t/p\t\n",          // no arguments
      "\r\tT\t/p\tp",           // argument without its TAB
      "\r\tT\t/p\tp\t",         // no LF
  };
  for (const char *t : bad) {
    CHR1 text[64];
    strcpy(text, t);
    parsed_request r = parse(text);
    if (r.result != -1) fprintf(stderr, "accepted: %s\n", t);
    CHECK_EQ(r.result, -1);
  }
  CHR1 ok[] = "\r\tT\t/p\tp\t\n";
  CHECK_EQ(parse(ok, 0).result, -1);
  strcpy(ok, "\r\tT\t/p\tp\t\n");
  CHECK_EQ(parse(ok, 1).result, -1);  // no room for the empty entry
  strcpy(ok, "\r\tT\t/p\tp\t\n");
  CHECK_EQ(parse(ok, 2).result, 0);
}

TEST(request_parse_keeps_one_table_entry_empty) {
  CHR1 buf[ZT_SYSTEM_EXEC_MSG_LEN];
  CHECK_EQ(pack(nullptr, 0, "/p", sizeof buf, buf, TEN, TEN, "a", "a", "a", "a",
                "a", "a", "a", "a", "z", nullptr), 0);
  parsed_request r = parse(buf);
  CHECK_EQ(r.result, 0);
  CHECK_STREQ(r.argv[28], "z");
  CHECK(r.argv[29] == nullptr);
  CHECK_EQ(pack(nullptr, 0, "/p", sizeof buf, buf, TEN, TEN, TEN, nullptr), 0);
  CHECK_EQ(parse(buf).result, -1);
}

TEST_MAIN()
