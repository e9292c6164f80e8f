#include "request/body_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

void body_reader_start(body_reader *reader, FILE *input, int length) {
  reader->read_pos = reader->write_pos = 0;
  reader->consumed = 0;
  reader->block_pos = reader->block_end = BODY_BLOCK_HEADROOM;
  reader->input = input;
  reader->input_fd = input ? fileno(input) : -1;
  reader->input_left = length > 0 ? length : 0;
  reader->input_ended = 0;
}

static int ring_count(const body_reader *reader) {
  return (reader->write_pos - reader->read_pos + LOOKAHEAD_SIZE) % LOOKAHEAD_SIZE;
}

// The waiting bytes (at most one boundary long when called) move to the
// front, behind the headroom; the block then holds at most BODY_BLOCK_SIZE
// bytes, so the headroom behind it always has room for given-back bytes.
int body_reader_refill(body_reader *reader) {
  if (reader->input_ended || reader->input_left == 0) return 0;
  int waiting = reader->block_end - reader->block_pos;
  if (waiting >= BODY_BLOCK_SIZE) return 0;
  if (reader->block_pos != BODY_BLOCK_HEADROOM) {
    memmove(reader->block + BODY_BLOCK_HEADROOM, reader->block + reader->block_pos,
            (size_t)waiting);
    reader->block_pos = BODY_BLOCK_HEADROOM;
    reader->block_end = BODY_BLOCK_HEADROOM + waiting;
  }
  int room = BODY_BLOCK_SIZE - waiting;
  int want = room < reader->input_left ? room : reader->input_left;
  unsigned char *into = reader->block + reader->block_end;
  long got;
  if (reader->input_fd >= 0) {
    // A pipe may deliver less than asked; only 0 (the end) or an error ends it.
    do {
      got = read(reader->input_fd, into, (size_t)want);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      got = 0;
      reader->input_ended = 1;
    }
  } else {
    got = (long)fread(into, 1, (size_t)want, reader->input);
    if (got < want) reader->input_ended = 1;
  }
  reader->block_end += (int)got;
  reader->input_left -= (int)got;
  return (int)got;
}

int body_read(body_reader *reader, unsigned char *destination, int count) {
  if (count <= 0) return 0;
  int delivered = 0;
  while (delivered < count && reader->read_pos != reader->write_pos) {
    destination[delivered++] = reader->lookahead[reader->read_pos];
    reader->read_pos = (reader->read_pos + 1) % LOOKAHEAD_SIZE;
  }
  while (delivered < count) {
    int waiting = reader->block_end - reader->block_pos;
    if (waiting == 0) {
      if (reader->input_left == 0 && !reader->input_ended && delivered == 0) return -1;
      if (body_reader_refill(reader) == 0) break;
      continue;
    }
    int take = count - delivered < waiting ? count - delivered : waiting;
    memcpy(destination + delivered, reader->block + reader->block_pos, (size_t)take);
    reader->block_pos += take;
    delivered += take;
  }
  if (delivered == 0 && reader->input_left == 0) return -1;
  reader->consumed += delivered;
  return delivered;
}

void body_unread(body_reader *reader, const unsigned char *bytes, int count) {
  if (count <= 0) return;
  if (reader->read_pos == reader->write_pos && reader->block_pos >= count) {
    // Nothing waits in the ring: the bytes go back in front of the block.
    reader->block_pos -= count;
    memcpy(reader->block + reader->block_pos, bytes, (size_t)count);
  } else {
    int room = LOOKAHEAD_SIZE - 1 - ring_count(reader);
    if (count > room) count = room;  // never happens with a boundary of the content type
    reader->read_pos = (reader->read_pos - count + LOOKAHEAD_SIZE) % LOOKAHEAD_SIZE;
    for (int i = 0; i < count; ++i)
      reader->lookahead[(reader->read_pos + i) % LOOKAHEAD_SIZE] = bytes[i];
  }
  reader->consumed -= count;
}

void body_reader_gather(body_reader *reader) {
  int waiting = ring_count(reader);
  if (waiting == 0) return;
  if (reader->block_pos < waiting) {
    int tail = reader->block_end - reader->block_pos;
    // tail <= BODY_BLOCK_HEADROOM + BODY_BLOCK_SIZE, so start >= BODY_BLOCK_HEADROOM.
    int start = BODY_BLOCK_HEADROOM;
    if (start + tail > (int)sizeof reader->block) start = (int)sizeof reader->block - tail;
    if (start < waiting) return;  // no room: the bytes stay in the ring
    memmove(reader->block + start, reader->block + reader->block_pos, (size_t)tail);
    reader->block_pos = start;
    reader->block_end = start + tail;
  }
  reader->block_pos -= waiting;
  for (int i = 0; i < waiting; ++i)
    reader->block[reader->block_pos + i] = reader->lookahead[(reader->read_pos + i) % LOOKAHEAD_SIZE];
  reader->read_pos = reader->write_pos;
}
