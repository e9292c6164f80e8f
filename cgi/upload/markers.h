// The upload marker (which process receives an upload) and the holding
// marker (an upgrade is being prepared).
#pragma once

#define UPLOAD_MARKER_OWN_TEXT "Uploading by data.cgi pid:"
#define UPLOAD_MARKER_ANY_TEXT "Uploading by "

// Results of claim_upload_marker and check_upload_in_progress.
enum upload_state {
  NO_UPLOAD = 0,            // nothing runs (for a claim: the marker is now this process's)
  UPLOAD_RUNNING = 1,       // a live data.cgi upload runs
  OTHER_UPLOADER = 2,       // another uploader's marker is present
  IMAGE_CHECK_RUNNING = 3,  // an image check runs (claims only)
};

// The test for another upload and the writing of the upload marker, as one
// step: under the marker lock, unless an image check runs, the marker is
// judged as check_upload_in_progress does and, when no upload runs, created
// exclusively and whole with the line "[port: %s] Uploading by data.cgi
// pid:%d" (no line end). NO_UPLOAD when this process may receive the body
// (also when the marker cannot be written at all), else the reason it may
// not. A lock that cannot be had counts as held: UPLOAD_RUNNING for the
// marker lock, IMAGE_CHECK_RUNNING for the check lock.
int claim_upload_marker();

// Removes the upload marker: 0 when it existed and was removed, else -1.
int clear_upload_marker();

// 1 when the holding marker is readable, else 0.
int upgrade_is_holding();

// NO_UPLOAD, UPLOAD_RUNNING or OTHER_UPLOADER. Removes a stale marker and the
// progress file, and kills an uploader that is stuck. UPLOAD_RUNNING, with
// nothing touched, when the marker lock cannot be had.
int check_upload_in_progress();

// Starts an image check: takes the image check lock and makes sure no upload
// runs (waiting a moment for one that is ending). 0 with *check_lock set (to
// be given to end_image_check), or 1 when an upload or another check runs,
// or when either lock cannot be had. Nothing is removed or killed here.
int begin_image_check(int *check_lock);
void end_image_check(int check_lock);
