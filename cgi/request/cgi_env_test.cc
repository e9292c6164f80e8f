/*
 * Checks the content type split on local buffers, the capture through the real process environment
 * and the global cgi_env, and the number conversion on a table. Captured texts point into the
 * environment, so they are compared before the variables are changed again.
 */
#include "request/cgi_env.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testlib.h"

// In the second case charset does not match the prefix, so the search goes on to the next ";",
// skips the tab and ends the value at the blank before "more". In the fifth, "boundary x" fails
// where the "=" should stand.
TEST(content_type_split_into_media_type_and_boundary) {
  struct {
    const char *content_type, *media_type, *boundary;
  } cases[] = {
      {"multipart/form-data; boundary=----abc", "multipart/form-data", "----abc"},
      {"Multipart/Form-Data; charset=utf-8;\tBOUNDARY=q more", "Multipart/Form-Data", "q"},
      {"multipart/form-data ; boundary=x", "multipart/form-data ", "x"},
      {"multipart/form-data;boundary=", "multipart/form-data", ""},
      {"multipart/form-data; boundary x; boundary=y", "multipart/form-data", "y"},
      {"text/plain", "text/plain", ""},
      {"", "", ""},
  };
  for (auto &c : cases) {
    char buffer[CONTENT_TYPE_BUFFER_SIZE];
    // The split writes terminators into its text, so the literal is copied first.
    snprintf(buffer, sizeof buffer, "%s", c.content_type);
    const char *boundary = nullptr;
    split_content_type(buffer, &boundary);
    CHECK_STREQ(buffer, c.media_type);
    CHECK_STREQ(boundary, c.boundary);
  }
}

TEST(capture_reads_the_environment) {
  setenv("REQUEST_METHOD", "post", 1);
  unsetenv("SERVER_PORT");
  setenv("CONTENT_LENGTH", "  1234xyz", 1);
  // A boundary beyond the 1023rd character is cut short.
  std::string type = "multipart/form-data; boundary=" + std::string(1000, 'b');
  setenv("CONTENT_TYPE", type.c_str(), 1);
  capture_cgi_env();
  CHECK_STREQ(cgi_env.request_method, "post");
  CHECK_STREQ(cgi_env.server_port, "");
  CHECK_EQ(cgi_env.content_length, 1234);
  CHECK_EQ(cgi_env.upload_size, 1034);
  CHECK_STREQ(cgi_env.content_type, "multipart/form-data");
  // The text before the value takes 30 characters, which leaves 993 of the 1000.
  CHECK_EQ(strlen(cgi_env.multipart_boundary), 1023 - strlen("multipart/form-data; boundary="));
  CHECK(cgi_env.input == stdin && cgi_env.output == stdout);
  CHECK_EQ(hex_digit_value['f'], 15);
  CHECK_EQ(hex_digit_value['F'], 15);
  CHECK_EQ(hex_digit_value['9'], 9);
  // A byte that is no digit reads as 0, just like '0', so the table alone cannot tell them apart.
  CHECK_EQ(hex_digit_value['g'], 0);
  CHECK_EQ(hex_digit_value[0xff], 0);
  unsetenv("CONTENT_LENGTH");
  unsetenv("CONTENT_TYPE");
  capture_cgi_env();
  CHECK_EQ(cgi_env.content_length, 0);
  CHECK_EQ(cgi_env.upload_size, -200);
  CHECK_STREQ(cgi_env.content_type, "");
}

// The magnitude is held at 2147483648, which negated is exactly INT_MIN; without a sign it is
// lowered to INT_MAX.
TEST(numbers_convert_as_by_atoi_and_saturate) {
  struct {
    const char *text;
    int value;
  } cases[] = {{" \t42", 42}, {"-7x", -7}, {"+3", 3}, {"-", 0}, {"x1", 0}, {"", 0},
               {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"2147483647", INT_MAX}};
  for (auto &c : cases) CHECK_EQ(text_to_int(c.text), c.value);
}
