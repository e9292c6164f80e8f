// Intake of the file that an upload command received in the form field
// "file": it is stored at its fixed place under /tmp, whole or not at all.
#pragma once

// Kinds of upload and where each one is stored.
enum upload_kind { UPLOAD_CONFIG = 1, UPLOAD_FIRMWARE = 2 };

enum {
  CONFIG_SIZE_LIMIT = 1048576,  // the largest configuration file taken
  ANSWER_MESSAGE_SIZE = 256,    // bytes of answer_message
};

// Stores the uploaded file of the field "file" as /tmp/Config.conf (kind 1)
// or /tmp/Firmware.img (kind 2), without a second copy of its bytes where
// the kernel can (store_upload_at), and writes the file name and file size
// lines of the answer on the CGI output. On failure answer_message
// (ANSWER_MESSAGE_SIZE bytes) gets the reason, the upload marker is removed
// and no partial destination stays. Gives the errCode: ERR_OK, ERR_NO_FILE,
// ERR_CANNOT_OPEN, ERR_CONFIG_TOO_BIG or ERR_UPLOAD_CANCELLED.
int receive_uploaded_file(int kind, char *answer_message);
