// The exec reply, packed by the server and parsed by the client:
// CR, return code ("%d"), TAB, output, TAB, LF.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "exec_message_chars.h"
#include "text_builder.h"
#include "ztsystemexec.h"

INT4 Zt_System_Pack_Server_Exec_Result_Message(INT4 i4Ret,
                                               const CHR1 *pu1Output,
                                               UINT4 u4BufLen,
                                               CHR1 *pu1ResultStr) {
  if (!pu1ResultStr || u4BufLen < 2) return -1;
  CHR1 au1Code[16];
  snprintf(au1Code, sizeof au1Code, "%d", (int)i4Ret);
  text_builder b;
  text_builder_start(&b, pu1ResultStr, u4BufLen);
  if (!text_append_char(&b, EXEC_MSG_START) || !text_append(&b, au1Code) ||
      !text_append_char(&b, EXEC_MSG_FIELD_END) ||
      (pu1Output && !text_append(&b, pu1Output)) ||
      !text_append_char(&b, EXEC_MSG_FIELD_END) ||
      !text_append_char(&b, EXEC_MSG_END))
    return -1;
  return 0;
}

// atoi's reading of a number, without its undefined result on overflow: a
// number out of range gives the nearest end of the range.
static INT4 return_code_value(const CHR1 *text) {
  long value = strtol(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return (INT4)value;
}

INT4 Zt_System_Parse_Server_Exec_Result_Message(CHR1 *pu1Msg, INT4 *pi4RetVal,
                                                CHR1 **ppu1Output) {
  if (!pu1Msg || !pi4RetVal || !ppu1Output) return -1;
  if (pu1Msg[0] != EXEC_MSG_START || pu1Msg[1] == '\0') return -1;

  CHR1 *code = pu1Msg + 1;
  CHR1 *tab = strchr(code, EXEC_MSG_FIELD_END);
  if (!tab) return -1;
  *tab = '\0';
  *pi4RetVal = return_code_value(code);

  CHR1 *output = tab + 1;
  tab = strchr(output, EXEC_MSG_FIELD_END);
  if (!tab) return -1;
  *tab = '\0';
  *ppu1Output = output;
  return tab[1] == EXEC_MSG_END ? 0 : -1;
}
