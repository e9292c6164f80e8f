/*
 * Runs the reader over small in-memory streams and checks the bytes delivered, the consumed count
 * and the ring positions. The three tests share one static reader, so each starts it again before
 * use; two then set positions by hand to force a path that plain reads would not take.
 */
#include "request/body_reader.h"

#include <cstring>
#include <string>

#include "testlib.h"

static body_reader reader;

// The chunk must fit the 64-byte buffer. The loop ends on 0 as well as on -1, so a short input and
// an exhausted body look the same here.
static std::string read_all(int chunk) {
  std::string out;
  unsigned char buffer[64];
  int got;
  while ((got = body_read(&reader, buffer, chunk)) > 0) out.append((char *)buffer, (size_t)got);
  return out;
}

TEST(reader_stops_at_content_length_and_gives_back_in_order) {
  char text[] = "abcdefghij-beyond";
  FILE *input = fmemopen(text, strlen(text), "rb");
  body_reader_start(&reader, input, 10);
  unsigned char buffer[8];
  CHECK_EQ(body_read(&reader, buffer, 3), 3);
  CHECK_EQ(reader.consumed, 3);
  body_unread(&reader, (const unsigned char *)"XY", 2);  // goes back in front of the block
  CHECK_EQ(reader.consumed, 1);
  CHECK_EQ(body_read(&reader, buffer, 0), 0);
  CHECK(read_all(1) == "XYdefghij");
  CHECK_EQ(body_read(&reader, buffer, 1), -1);  // exhausted; "-beyond" is never taken
  // Bytes given back are subtracted and count again when delivered again: 3 - 2 + 9 = 10.
  CHECK_EQ(reader.consumed, 10);
  CHECK_EQ(fgetc(input), '-');
  fclose(input);
}

TEST(reader_ring_when_there_is_no_room_in_front) {
  char text[] = "tail";
  FILE *input = fmemopen(text, strlen(text), "rb");
  body_reader_start(&reader, input, 4);
  reader.block_pos = reader.block_end = 0;  // nothing fits in front of the block
  body_unread(&reader, (const unsigned char *)"12", 2);
  body_unread(&reader, (const unsigned char *)"34", 2);  // the newest call comes first
  CHECK(reader.read_pos != reader.write_pos);
  CHECK(read_all(3) == "3412tail");
  fclose(input);
}

TEST(reader_short_input_and_gather) {
  char text[] = "short";
  FILE *input = fmemopen(text, strlen(text), "rb");
  body_reader_start(&reader, input, 100);
  unsigned char buffer[16];
  CHECK_EQ(body_read(&reader, buffer, 16), 5);  // a short read gives what came
  // The answer is 0, not -1, because 95 of the 100 promised bytes were never taken.
  CHECK_EQ(body_read(&reader, buffer, 1), 0);
  fclose(input);

  char more[] = "0123456789";
  input = fmemopen(more, strlen(more), "rb");
  body_reader_start(&reader, input, 10);
  CHECK_EQ(body_read(&reader, buffer, 4), 4);
  body_unread(&reader, (const unsigned char *)"a", 1);
  reader.lookahead[0] = 'b';  // a byte waiting in the ring goes before the block
  reader.read_pos = 0;
  reader.write_pos = 1;
  body_reader_gather(&reader);
  CHECK_EQ(reader.read_pos, reader.write_pos);
  CHECK(read_all(5) == "ba456789");
  fclose(input);
}
