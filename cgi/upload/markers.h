// The upload marker (which process receives an upload) and the holding
// marker (an upgrade is being prepared).
#pragma once

#define UPLOAD_MARKER_PATH "/tmp/Firmware_uploading.txt"
#define HOLDING_MARKER_PATH "/tmp/Firmware_holding.txt"
#define UPLOAD_MARKER_OWN_TEXT "Uploading by data.cgi pid:"
#define UPLOAD_MARKER_ANY_TEXT "Uploading by "

// Writes "[port: %s] Uploading by data.cgi pid:%d" (no line end) into the
// upload marker; nothing when it cannot be opened.
void mark_upload_started();

// Removes the upload marker: 0 when it existed and was removed, else -1.
int clear_upload_marker();

// 1 when the holding marker is readable, else 0.
int upgrade_is_holding();

// 0: no other upload runs; 1: a live data.cgi upload runs; 2: another
// uploader's marker is present. Removes a stale marker and the progress
// file, and kills an uploader that is stuck.
int check_upload_in_progress();
