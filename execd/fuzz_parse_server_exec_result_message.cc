// Feeds any bytes to the client's reply parser as a received message, and
// checks that a parsed reply packs back to the same text.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "ztsystemexec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CHR1 msg[ZT_SYSTEM_EXEC_MSG_LEN];
  if (size > sizeof msg - 1) size = sizeof msg - 1;
  memcpy(msg, data, size);
  msg[size] = '\0';
  INT4 code = 0;
  CHR1 *output = nullptr;
  if (Zt_System_Parse_Server_Exec_Result_Message(msg, &code, &output) == 0) {
    if (!output || output < msg || output >= msg + sizeof msg) __builtin_trap();
    CHR1 packed[ZT_SYSTEM_EXEC_MSG_LEN + 16];
    if (Zt_System_Pack_Server_Exec_Result_Message(code, output, sizeof packed,
                                                  packed) != 0)
      __builtin_trap();
    INT4 again = 0;
    CHR1 *again_output = nullptr;
    if (Zt_System_Parse_Server_Exec_Result_Message(packed, &again, &again_output) != 0 ||
        again != code || strcmp(again_output, output) != 0)
      __builtin_trap();
  }
  return 0;
}
