// The characters that give the exec messages their shape: CR opens a
// message, TAB ends each field and LF closes the message. There is no
// escaping, so no field may hold a TAB.
#pragma once

enum : char {
  EXEC_MSG_START = '\r',
  EXEC_MSG_FIELD_END = '\t',
  EXEC_MSG_END = '\n',
};
