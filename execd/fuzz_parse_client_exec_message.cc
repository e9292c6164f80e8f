// Feeds any bytes to the server's request parser as a received message.
#include <stdint.h>
#include <string.h>

#include "ztsystemexec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CHR1 msg[ZT_SYSTEM_EXEC_MSG_LEN];
  if (size > sizeof msg - 1) size = sizeof msg - 1;
  memcpy(msg, data, size);
  msg[size] = '\0';
  CHR1 *input = nullptr, *path = nullptr;
  BOOL1 output = 0;
  CHR1 *argv[ZT_SYSTEM_EXEC_ARGV_LEN] = {};
  UINT4 argv_len = size > 0 ? 1 + data[0] % ZT_SYSTEM_EXEC_ARGV_LEN : 1;
  if (Zt_System_Parse_Client_Exec_Message(msg, &input, &output, &path, argv_len,
                                          argv) == 0) {
    // What the server hands to execv: texts inside the message, null-ended.
    UINT4 n = 0;
    while (argv[n]) {
      if (argv[n] < msg || argv[n] >= msg + sizeof msg) __builtin_trap();
      (void)strlen(argv[n]);
      ++n;
    }
    if (n == 0 || n >= argv_len || !path) __builtin_trap();
    (void)strlen(path);
    if (input) (void)strlen(input);
  }
  return 0;
}
