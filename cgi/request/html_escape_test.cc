/*
 * Compares escaped output written to cgi_env.output with exact expected bytes, an embedded NUL
 * included, then checks that failed writes are reported.
 */
#include "request/html_escape.h"

#include <string>

#include "captured_output.h"
#include "request/cgi_env.h"
#include "testlib.h"

TEST(escaping) {
  std::string text = testlib::captured_stream(cgi_env.output, [] {
    CHECK_EQ(write_html_escaped("a<b & c>d \"'"), FORM_OK);
    CHECK_EQ(write_attr_escaped("|\"hi\"&<>'"), FORM_OK);
    CHECK_EQ(write_html_escaped_n("<\0<", 3), FORM_OK);
  });
  CHECK_TEXT(text, std::string("a&lt;b &amp; c&gt;d \"'|&#34;hi&#34;&<>'&lt;\0&lt;", 48));
}

TEST(escaping_reports_a_failed_write) {
  cgi_env.output = fopen("/dev/full", "w");
  if (!cgi_env.output) return;
  // Without a buffer the write fails inside the call, not at a later flush.
  setvbuf(cgi_env.output, nullptr, _IONBF, 0);
  CHECK_EQ(write_html_escaped("a<b"), FORM_IO_ERROR);
  CHECK_EQ(write_attr_escaped("\"x"), FORM_IO_ERROR);
  fclose(cgi_env.output);
  cgi_env.output = stdout;
}
