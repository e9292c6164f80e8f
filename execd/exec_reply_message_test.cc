/*
 * Holds the exec reply's packer and parser to literal message texts, each apart from the other and
 * without a server. The pack tests pin the length at which a reply no longer fits, and the parse
 * tests also cover values that are stored although the result is -1.
 */
#include <string.h>

#include "testlib.h"
#include "ztsystemexec.h"

TEST(reply_packs_code_and_output) {
  CHR1 buf[ZT_SYSTEM_EXEC_MSG_LEN];
  CHECK_EQ(Zt_System_Pack_Server_Exec_Result_Message(0, "", sizeof buf, buf), 0);
  CHECK_STREQ(buf, "\r0\t\t\n");
  CHECK_EQ(Zt_System_Pack_Server_Exec_Result_Message(-1, nullptr, sizeof buf, buf), 0);
  CHECK_STREQ(buf, "\r-1\t\t\n");
  CHECK_EQ(Zt_System_Pack_Server_Exec_Result_Message(255, "a\nb", sizeof buf, buf), 0);
  CHECK_STREQ(buf, "\r255\ta\nb\t\n");
  // A size below 2 and a null buffer are turned away before anything is written.
  CHECK_EQ(Zt_System_Pack_Server_Exec_Result_Message(0, "", 1, buf), -1);
  CHECK_EQ(Zt_System_Pack_Server_Exec_Result_Message(0, "", sizeof buf, nullptr), -1);
}

// CR, "0", TAB, the output, TAB, LF and the NUL must fit 1024 bytes.
TEST(reply_pack_fits_1018_bytes_of_output_not_1019) {
  static CHR1 output[1100];
  static CHR1 buf[ZT_SYSTEM_EXEC_MSG_LEN];
  memset(output, 'o', 1018);
  output[1018] = '\0';
  CHECK_EQ(Zt_System_Pack_Server_Exec_Result_Message(0, output, sizeof buf, buf), 0);
  CHECK_EQ(strlen(buf), 1023);
  CHECK_EQ(buf[1022], '\n');
  output[1018] = 'o';
  output[1019] = '\0';
  CHECK_EQ(Zt_System_Pack_Server_Exec_Result_Message(0, output, sizeof buf, buf), -1);
  // Here 3 + 1020 characters and the NUL would just fill the 1024 bytes, so the closing TAB fails;
  // with 1019 it was the LF.
  memset(output, 'o', 1020);
  output[1020] = '\0';
  CHECK_EQ(Zt_System_Pack_Server_Exec_Result_Message(0, output, sizeof buf, buf), -1);
}

TEST(reply_parse_reads_code_and_output) {
  struct {
    const char *text;
    INT4 result, code;
    const char *output;
  } cases[] = {
      {"\r0\t\t\n", 0, 0, ""},
      {"\r-1\t\t\n", 0, -1, ""},
      {"\r7\tsome\noutput\t\n", 0, 7, "some\noutput"},
      {"\r3\tx\t\nafter", 0, 3, "x"},
      {"\r0\tno lf\t", -1, 0, "no lf"},    // values stored, still refused
      {"\r5\tcut\tx", -1, 5, "cut"},
      {"\r99999999999\t\t\n", 0, 2147483647, ""},  // clamped, not undefined
      {"\rjunk\t\t\n", 0, 0, ""},
  };
  for (const auto &c : cases) {
    // The parser puts a NUL over each field's closing TAB and points output into the same text, so
    // it needs a writable copy.
    CHR1 text[64];
    strcpy(text, c.text);
    INT4 code = 1234;
    CHR1 *output = nullptr;
    CHECK_EQ(Zt_System_Parse_Server_Exec_Result_Message(text, &code, &output), c.result);
    CHECK_EQ(code, c.code);
    CHECK_STREQ(output, c.output);
  }
}

TEST(reply_parse_refuses_malformed_texts) {
  const char *bad[] = {"", "\r", "0\t\t\n", "\r0", "\r0\tout"};
  for (const char *t : bad) {
    CHR1 text[16];
    strcpy(text, t);
    INT4 code = 1234;
    CHR1 *output = nullptr;
    CHECK_EQ(Zt_System_Parse_Server_Exec_Result_Message(text, &code, &output), -1);
    // The last text has its code stored as 0 before the second TAB is missed, so only output is
    // sure to be untouched.
    CHECK(output == nullptr);
  }
  INT4 code;
  CHR1 *output;
  CHECK_EQ(Zt_System_Parse_Server_Exec_Result_Message(nullptr, &code, &output), -1);
}
