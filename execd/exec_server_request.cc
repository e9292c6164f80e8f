#include "exec_server_request.h"

#include <stddef.h>

#include "exec_message_chars.h"

INT4 Zt_System_Handle_Client_Exec_Message(CHR1 *pu1Msg, INT4 *pi4Ret,
                                          UINT4 u4BufLen, CHR1 *pu1RetStr) {
  if (!pu1Msg || !pi4Ret || !pu1RetStr || u4BufLen == 0) return -1;
  CHR1 *pu1Input = nullptr;
  BOOL1 bOutput = 0;
  CHR1 *pu1Path = nullptr;
  CHR1 *apu1Argv[ZT_SYSTEM_EXEC_ARGV_LEN] = {};
  pu1RetStr[0] = '\0';

  if (pu1Msg[0] != EXEC_MSG_START) return -1;
  if (Zt_System_Parse_Client_Exec_Message(pu1Msg, &pu1Input, &bOutput, &pu1Path,
                                          ZT_SYSTEM_EXEC_ARGV_LEN,
                                          apu1Argv) != 0)
    return -1;
  *pi4Ret = Zt_System_Exec_Process_Proto(pu1Input, bOutput ? u4BufLen : 0,
                                         bOutput ? pu1RetStr : nullptr,
                                         pu1Path, apu1Argv);
  return 0;
}
