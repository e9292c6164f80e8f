// The reader through which every byte of a multipart body passes: bytes given
// back wait in a look-ahead ring; new input is taken from cgi_env.input in
// blocks, never more than content_length bytes in all.
#pragma once
#include <cstdio>

enum {
  LOOKAHEAD_SIZE = 1024,
  BODY_BLOCK_SIZE = 262144,
  // Room kept in front of the block so that bytes given back can be put
  // back in place, and for the tail of a block that may begin a boundary.
  BODY_BLOCK_HEADROOM = 2048,
};

struct body_reader {
  unsigned char lookahead[LOOKAHEAD_SIZE];
  int read_pos;   // ring position of the first waiting byte
  int write_pos;  // ring position just after the last waiting byte
  int consumed;   // bytes handed out so far, minus bytes given back
  // Bytes taken from input and not handed out yet: block[block_pos, block_end).
  unsigned char block[BODY_BLOCK_HEADROOM + BODY_BLOCK_SIZE + BODY_BLOCK_HEADROOM];
  int block_pos;
  int block_end;
  FILE *input;
  int input_fd;     // the descriptor under input, read directly; -1: through the stream
  int input_left;   // bytes of the body not yet taken from input
  int input_ended;  // a short read from input was seen
};

// Starts a reader over input with length bytes of body. When input has a
// descriptor it is read directly, so nothing may have been read from the
// stream before.
void body_reader_start(body_reader *reader, FILE *input, int length);

// Delivers up to count bytes: first the ring, then the block, then input.
// Gives the number delivered (a short read from input gives what was
// delivered so far, possibly 0), or -1 when the body is exhausted and count
// is not 0.
int body_read(body_reader *reader, unsigned char *destination, int count);

// Gives count bytes back: they are delivered again by the following reads,
// in the order given, before anything that was already waiting.
void body_unread(body_reader *reader, const unsigned char *bytes, int count);

// Moves the bytes waiting in the ring in front of the block, so that
// [block_pos, block_end) holds everything that is waiting, in order.
void body_reader_gather(body_reader *reader);

// Takes more input after what is waiting in the block (moving the waiting
// bytes to the front first). Gives the number of new bytes, 0 at the end of
// the body or after a short read.
int body_reader_refill(body_reader *reader);
