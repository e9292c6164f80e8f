#include "request/html_escape.h"

#include <cstdlib>
#include <string>

#include "request/cgi_env.h"
#include "testlib.h"

TEST(escaping) {
  char *text = nullptr;
  size_t size = 0;
  cgi_env.output = open_memstream(&text, &size);
  CHECK_EQ(write_html_escaped("a<b & c>d \"'"), FORM_OK);
  CHECK_EQ(write_attr_escaped("|\"hi\"&<>'"), FORM_OK);
  CHECK_EQ(write_html_escaped_n("<\0<", 3), FORM_OK);
  fclose(cgi_env.output);
  cgi_env.output = stdout;
  CHECK_EQ(size, 48);
  CHECK(std::string(text, size) ==
        std::string("a&lt;b &amp; c&gt;d \"'|&#34;hi&#34;&<>'&lt;\0&lt;", 48));
  free(text);
}

TEST(escaping_reports_a_failed_write) {
  cgi_env.output = fopen("/dev/full", "w");
  if (!cgi_env.output) return;
  setvbuf(cgi_env.output, nullptr, _IONBF, 0);
  CHECK_EQ(write_html_escaped("a<b"), FORM_IO_ERROR);
  CHECK_EQ(write_attr_escaped("\"x"), FORM_IO_ERROR);
  fclose(cgi_env.output);
  cgi_env.output = stdout;
}
