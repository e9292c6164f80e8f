// Intake of the file that an upload command received in the form field
// "file": it is copied to its fixed place under /tmp.
#pragma once

// Kinds of upload and where each one is stored.
enum upload_kind { UPLOAD_CONFIG = 1, UPLOAD_FIRMWARE = 2 };

// Error codes of an upload answer (errCode).
enum intake_result {
  INTAKE_OK = 0,
  INTAKE_NO_FILE = 1,        // no usable file in the field "file"
  INTAKE_CANNOT_OPEN = 2,    // the upload cannot be read, or its destination written
  INTAKE_CONFIG_TOO_BIG = 3, // configuration file over 1 MB
  INTAKE_CANCELLED = 5,      // the user cancelled while the file was stored
};

constexpr int CONFIG_SIZE_LIMIT = 1048576;

// Copies the uploaded file of the field "file" to /tmp/Config.conf (kind 1)
// or /tmp/Firmware.img (kind 2) and writes the file name and file size
// lines of the answer on the CGI output. On failure answer_message (256
// bytes) gets the reason, the upload marker is removed and no partial
// destination stays. Gives an intake_result.
int receive_uploaded_file(int kind, char *answer_message);
