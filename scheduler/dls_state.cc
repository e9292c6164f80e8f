#include "dls_state.h"

#include <stdio.h>
#include <string.h>

void readDlsState(const char *path, DlsState *state) {
  unsigned char bytes[DLS_STATE_SIZE] = {0};
  FILE *file = fopen(path, "r+");
  if (file) {
    if (fread(bytes, sizeof bytes, 1, file) != 1) memset(bytes, 0, sizeof bytes);
    fclose(file);
  }
  memcpy(state->dls_state, bytes, sizeof state->dls_state);
  memcpy(&state->dls_offset, bytes + 8, sizeof state->dls_offset);
}

int writeDlsState(const char *path, bool on, int32_t offset) {
  unsigned char bytes[DLS_STATE_SIZE] = {0};
  memcpy(bytes, on ? "on" : "off", on ? 2 : 3);
  memcpy(bytes + 8, &offset, sizeof offset);
  FILE *file = fopen(path, "w");
  if (!file) return -1;
  bool written = fwrite(bytes, sizeof bytes, 1, file) == 1;
  if (fclose(file) != 0) written = false;
  return written ? 0 : -1;
}

bool dlsStateIs(const DlsState *state, const char *text) {
  return strnlen(state->dls_state, sizeof state->dls_state) == strlen(text) &&
         memcmp(state->dls_state, text, strlen(text)) == 0;
}
