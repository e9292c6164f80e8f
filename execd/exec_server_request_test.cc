#include <string.h>

#include "exec_server_request.h"
#include "testlib.h"

struct handled {
  INT4 result;
  INT4 code;
  CHR1 output[ZT_SYSTEM_EXEC_MSG_LEN];
};

static void handle(const char *request, handled *h) {
  static CHR1 text[ZT_SYSTEM_EXEC_MSG_LEN];
  strcpy(text, request);
  h->code = -1;
  strcpy(h->output, "stale");
  h->result = Zt_System_Handle_Client_Exec_Message(text, &h->code, sizeof h->output,
                                                   h->output);
}

TEST(handled_request_runs_its_program) {
  static handled h;
  handle("\r\tT\t/bin/sh\tsh\t-c\techo out; exit 3\t\n", &h);
  CHECK_EQ(h.result, 0);
  CHECK_EQ(h.code, 3);
  CHECK_STREQ(h.output, "out\n");
  // Not wanted: the output stays empty.
  handle("\r\tF\t/bin/sh\tsh\t-c\techo out\t\n", &h);
  CHECK_EQ(h.result, 0);
  CHECK_EQ(h.code, 0);
  CHECK_STREQ(h.output, "");
  handle("\rfrom input\tT\t/bin/cat\tcat\t\n", &h);
  CHECK_STREQ(h.output, "from input");
}

#define T10 "a\ta\ta\ta\ta\ta\ta\ta\ta\ta\t"
TEST(handled_request_refusals_leave_the_code) {
  static handled h;
  const char *refused[] = {
      "\r\tT\t/bin/echo\t\n",              // no arguments
      "\r\tT\t/bin/echo\t" T10 T10 T10 "\n",  // 30 arguments
      "x\tT\t/bin/echo\techo\t\n",
  };
  for (const char *r : refused) {
    handle(r, &h);
    CHECK_EQ(h.result, -1);
    CHECK_EQ(h.code, -1);
    CHECK_STREQ(h.output, "");
  }
  handle("\r\tT\t/bin/echo\techo\t" T10 T10 "a\ta\ta\ta\ta\ta\ta\tz\t\n", &h);
  CHECK_EQ(h.result, 0);  // 29 arguments
  CHECK_EQ(h.code, 0);
  CHECK_EQ(strlen(h.output), 2 * 28);
  CHECK_EQ(h.output[2 * 28 - 2], 'z');
  CHR1 out[4];
  INT4 code = -1;
  CHECK_EQ(Zt_System_Handle_Client_Exec_Message(nullptr, &code, sizeof out, out), -1);
  CHR1 text[] = "\r\tT\t/bin/true\ttrue\t\n";
  CHECK_EQ(Zt_System_Handle_Client_Exec_Message(text, &code, 0, out), -1);
  CHECK_EQ(Zt_System_Handle_Client_Exec_Message(text, nullptr, sizeof out, out), -1);
}
