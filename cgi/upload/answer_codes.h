// The errCode of every JSON answer of data.cgi, with the percentages that
// upload_status answers beside a code. The same number means different
// things to different commands.
#pragma once

enum answer_code {
  ERR_OK = 0,

  // The upload commands (cfg_upload, image_upload): receive_uploaded_file.
  ERR_NO_FILE = 1,           // no usable file in the field "file"
  ERR_CANNOT_OPEN = 2,       // the upload cannot be read, or its destination written
  ERR_CONFIG_TOO_BIG = 3,    // configuration file over CONFIG_SIZE_LIMIT
  ERR_UPLOAD_CANCELLED = 5,  // the user cancelled while the file was stored

  // upload_status.
  ERR_UPGRADE_PREPARING = 1,  // the holding marker is there
  ERR_OTHER_UPLOADER = 2,     // firmware comes in by another uploader

  // image_check.
  ERR_IMAGE_REFUSED = 4,
};

// rec_percent of upload_status beside ERR_UPGRADE_PREPARING and
// ERR_OTHER_UPLOADER.
enum {
  PERCENT_UPGRADE_PREPARING = 101,
  PERCENT_OTHER_UPLOADER = 200,
};
