// The server's handling of one exec request.
#pragma once
#include "ztsystemexec.h"

// Parses the request in pu1Msg (cut in place) and runs its program, storing
// the program's result in *pi4Ret and, when the request wants the output,
// its output in pu1RetStr (u4BufLen bytes, always NUL-terminated). The
// output text is cleared first. -1, with *pi4Ret untouched: a missing
// argument, u4BufLen 0, or a request the parser refuses.
INT4 Zt_System_Handle_Client_Exec_Message(CHR1 *pu1Msg, INT4 *pi4Ret,
                                          UINT4 u4BufLen, CHR1 *pu1RetStr);
