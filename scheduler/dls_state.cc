/*
 * Moves the record between file and struct through a 12-byte buffer with the text at 0 and the
 * offset at 8, so the file format does not depend on struct padding.
 */
#include "dls_state.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "read_block.h"
#include "regular_file.h"

int readDlsState(const char *path, DlsState *state) {
  unsigned char bytes[DLS_STATE_SIZE] = {0};
  int result = 0;
  // "r+": a file this program could not also write counts as absent.
  int fd = openRegularFile(path, O_RDWR);
  if (fd == REGULAR_FILE_REFUSED) result = -1;
  if (fd >= 0) {
    int read = readBlock(fd, bytes, sizeof bytes);
    // Drops a partial record, so that half a text or offset never reaches state.
    if (read != 0) memset(bytes, 0, sizeof bytes);
    if (read < 0) result = -1;
    close(fd);
  }
  memcpy(state->dls_state, bytes, sizeof state->dls_state);
  memcpy(&state->dls_offset, bytes + 8, sizeof state->dls_offset);
  return result;
}

int writeDlsState(const char *path, bool on, int32_t offset) {
  unsigned char bytes[DLS_STATE_SIZE] = {0};
  memcpy(bytes, on ? "on" : "off", on ? 2 : 3);
  memcpy(bytes + 8, &offset, sizeof offset);
  FILE *file = createRegularFile(path);
  if (!file) return -1;
  bool written = fwrite(bytes, sizeof bytes, 1, file) == 1;
  // Buffered bytes may reach the disk only at fclose, so a full disk can first show here.
  if (fclose(file) != 0) written = false;
  return written ? 0 : -1;
}

bool dlsStateIs(const DlsState *state, const char *text) {
  // The text may fill all eight bytes without a terminator, hence strnlen.
  return strnlen(state->dls_state, sizeof state->dls_state) == strlen(text) &&
         memcmp(state->dls_state, text, strlen(text)) == 0;
}
