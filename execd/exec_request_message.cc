// The exec request, packed by the client and parsed by the server:
// CR, input, TAB, output flag, TAB, path, TAB, (argument, TAB)..., LF.
#include <string.h>

#include "exec_message_chars.h"
#include "text_builder.h"
#include "ztsystemexec.h"

INT4 Zt_System_Pack_Client_Exec_Message(const CHR1 *pu1Input, BOOL1 bOutput,
                                        const CHR1 *pu1Path, va_list ArgList,
                                        UINT4 u4BufLen, CHR1 *pu1Msg) {
  if (!pu1Path || !pu1Msg || u4BufLen < 2) return -1;
  memset(pu1Msg, 0, u4BufLen);
  text_builder b;
  text_builder_start(&b, pu1Msg, u4BufLen);
  // An empty input packs exactly like no input.
  if (!text_append_char(&b, EXEC_MSG_START) ||
      (pu1Input && !text_append(&b, pu1Input)) ||
      !text_append_char(&b, EXEC_MSG_FIELD_END) ||
      !text_append_char(&b, bOutput ? 'T' : 'F') ||
      !text_append_char(&b, EXEC_MSG_FIELD_END) || !text_append(&b, pu1Path) ||
      !text_append_char(&b, EXEC_MSG_FIELD_END))
    return -1;
  UINT4 u4Count = 0;
  const CHR1 *pu1Arg;
  while ((pu1Arg = va_arg(ArgList, const CHR1 *)) != nullptr) {
    if (++u4Count > ZT_SYSTEM_EXEC_MAX_PACK_ARGS) return -1;
    if (!text_append(&b, pu1Arg) || !text_append_char(&b, EXEC_MSG_FIELD_END))
      return -1;
  }
  return text_append_char(&b, EXEC_MSG_END) ? 0 : -1;
}

// Ends the field that starts at field: its TAB becomes NUL. Gives the start
// of the next field, or null when the text has no further TAB.
static CHR1 *cut_field(CHR1 *field) {
  CHR1 *tab = strchr(field, EXEC_MSG_FIELD_END);
  if (!tab) return nullptr;
  *tab = '\0';
  return tab + 1;
}

INT4 Zt_System_Parse_Client_Exec_Message(CHR1 *pu1Msg, CHR1 **ppu1Input,
                                         BOOL1 *pbOutput, CHR1 **ppu1Path,
                                         UINT4 u4ArgvLen, CHR1 **papu1Argv) {
  if (!pu1Msg || !ppu1Input || !pbOutput || !ppu1Path || !papu1Argv ||
      u4ArgvLen == 0)
    return -1;
  if (pu1Msg[0] != EXEC_MSG_START || pu1Msg[1] == '\0') return -1;

  CHR1 *p = pu1Msg + 1;
  if (*p == EXEC_MSG_FIELD_END) {
    *p++ = '\0';  // no input; the stored input stays as it was
  } else {
    CHR1 *next = cut_field(p);
    if (!next) return -1;
    *ppu1Input = p;
    p = next;
  }

  if (*p == '\0') return -1;  // the text ends where the flag belongs
  *pbOutput = (*p == 'T');
  ++p;
  if (*p != EXEC_MSG_FIELD_END) return -1;
  *p++ = '\0';

  CHR1 *next = cut_field(p);
  if (!next) return -1;
  *ppu1Path = p;
  p = next;

  // The table is handed to execv as it is, so one entry stays empty behind
  // the last argument.
  UINT4 u4Count = 0;
  while (*p != EXEC_MSG_END) {
    if (u4Count + 1 >= u4ArgvLen) return -1;
    next = cut_field(p);
    if (!next) return -1;
    papu1Argv[u4Count++] = p;
    papu1Argv[u4Count] = nullptr;
    p = next;
  }
  return u4Count > 0 ? 0 : -1;
}
