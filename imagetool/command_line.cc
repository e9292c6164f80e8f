#include "command_line.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <sys/stat.h>

#include "boot_magic.h"
#include "image_file.h"
#include "image_header.h"
#include "mapped_file.h"
#include "number_text.h"
#include "text_copy.h"
#include "tool_settings.h"
#include "tool_message.h"

namespace {

enum { PATH_ARG_SIZE = 1024, EXIT_OK = 0, EXIT_FAIL = 1 };
enum action_kind { ACTION_NONE, ACTION_ENCAPSULATE, ACTION_DECAPSULATE };

struct run_state {
  char output_dir[PATH_ARG_SIZE];
  char input_path[PATH_ARG_SIZE];
  unsigned char version_bytes[4];
  mapped_file payload;
  bool payload_given;
  action_kind action;
  int status;
};

const char kShortOptions[] = "eho:d:r:m:u:g:t:p:v:c:s:f:i:a:n:b:j:";
const struct option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"modulename", required_argument, nullptr, 'p'},
    {"encapsulate", no_argument, nullptr, 'e'},
    {"headeronly", no_argument, nullptr, 's'},
    {"decapsulate", required_argument, nullptr, 'd'},
    {"magic", required_argument, nullptr, 'g'},
    {"version", required_argument, nullptr, 'v'},
    {"filename", required_argument, nullptr, 'f'},
    {"company", required_argument, nullptr, 'c'},
    {"output", required_argument, nullptr, 'o'},
    {"type", required_argument, nullptr, 't'},
    {"ignore", required_argument, nullptr, 'i'},
    {"printheader", required_argument, nullptr, 'r'},
    {"acheckmagicnumber", no_argument, nullptr, 'a'},
    {"outputfilename", required_argument, nullptr, 'n'},
    {"controllerversion", required_argument, nullptr, 'b'},
    {nullptr, 0, nullptr, 0},
};

// Refuses an argument longer than its buffer: never cut, never written past.
bool take_text(char *dst, size_t cap, const char *arg, char option) {
  if (copy_text(dst, cap, arg)) return true;
  tool_message("the argument of -%c is too long (at most %d characters)\n", option,
               (int)cap - 1);
  return false;
}

// Releases the payload at the end of the run; its failures change the exit
// code to 1.
int finish(run_state *st, int code) {
  if (release_input_file(&st->payload) != 0) return EXIT_FAIL;
  return code;
}

// -f: open, query and map the payload; its date becomes the header's. The
// size is checked before the mapping, so a file too large for an image is
// refused without a byte of it being read.
bool take_payload(run_state *st, const char *path) {
  release_input_file(&st->payload);
  if (open_input_file(path, &st->payload, FILEOP_FAILED) != 0) return false;
  // The header's size field has 32 bits.
  if (st->payload.file_size >> 32) {
    tool_message("%s is too large for an image\n", path);
    return false;
  }
  if (map_opened_file(path, &st->payload, MAP_READ_ALL) != 0) return false;
  st->payload_given = true;
  // The modification time, cut to the header's 32 bits.
  struct stat info;
  uint32_t date = fstat(st->payload.fd, &info) == 0 ? (uint32_t)info.st_mtime : 0;
  set_header_date(&date);
  return true;
}

int run_actions(run_state *st) {
  if (st->status < 0) {
    if (ignore_flag) std::printf("strerror:%s\n", std::strerror(-st->status));
    return EXIT_FAIL;
  }
  const char *dir = st->output_dir[0] ? st->output_dir : nullptr;
  switch (st->action) {
    case ACTION_ENCAPSULATE:
      if (!st->payload_given) {
        tool_message("-e needs a payload file (-f)\n");
        return EXIT_FAIL;
      }
      if (dir) set_header_magic_num();
      return encapsulate(&st->payload, dir) ? EXIT_OK : EXIT_FAIL;
    case ACTION_DECAPSULATE:
      return decapsulate(st->input_path, dir) < 0 ? EXIT_FAIL : EXIT_OK;
    case ACTION_NONE:
      break;
  }
  return EXIT_OK;
}

}  // namespace

void print_helps() {
  static const char *const lines[] = {
      "-m: module name ",
      "-e: encapsulate to image ",
      "-d: decapsulate from image ",
      "-g: magic ",
      "-s: extract header skip crc check ",
      "-v: version ",
      "-f: full filename & path ",
      "-o: output directory ",
      "-t: output type ",
      "-r: Print header for uboot mkimage",
      "-a: Check magic number",
      "-b: Controller version",
  };
  for (const char *line : lines) std::printf("%s\n", line);
}

int parser_filename(const char *path) {
  if (!path[0]) return SETTER_EINVAL;
  const char *slash = std::strrchr(path, '/');
  const char *name = slash ? slash + 1 : path;
  if (!copy_text(input_filename, sizeof input_filename, name)) {
    tool_message("file name too long (at most %d characters): %s\n",
                 (int)sizeof input_filename - 1, name);
    return SETTER_EINVAL;
  }
  return 0;
}

// parser_filename refused a path that is not empty: its name is too long,
// which it has reported, and the run ends as for an argument too long. An
// empty path is refused later, in the way of the option that gave it.
static bool name_too_long(int named, const char *path) { return named != 0 && path[0] != '\0'; }

int blobsmith_main(int argc, char **argv) {
  static run_state st;
  std::memset(&st, 0, sizeof st);
  st.payload.fd = -1;
  st.action = ACTION_NONE;
  ignore_flag = 1;
  imagehdr_clear();

  int c;
  while ((c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1) {
    switch (c) {
      case 'e': st.action = ACTION_ENCAPSULATE; break;
      case 'h': print_helps(); break;
      case 'o':
        if (!take_text(st.output_dir, sizeof st.output_dir, optarg, 'o')) return finish(&st, EXIT_FAIL);
        break;
      case 'd': {
        if (!take_text(st.input_path, sizeof st.input_path, optarg, 'd')) return finish(&st, EXIT_FAIL);
        int named = parser_filename(optarg);
        if (name_too_long(named, optarg)) return finish(&st, EXIT_FAIL);
        if (extractheader_only) {
          st.status = named;
        } else if (check_file_crc32(optarg) != CHECK_GOOD) {
          st.status = SETTER_EINVAL;
          break;
        }
        st.action = ACTION_DECAPSULATE;
        break;
      }
      case 'r':
      case 'u': {
        if (!take_text(st.input_path, sizeof st.input_path, optarg, (char)c) ||
            name_too_long(parser_filename(optarg), optarg))
          return finish(&st, EXIT_FAIL);
        if (c == 'r' || extractheader_only || check_file_crc32_uboot(st.input_path) == CHECK_GOOD)
          decapsulate_uboot(st.input_path, st.output_dir[0] ? st.output_dir : nullptr);
        return finish(&st, EXIT_FAIL);
      }
      case 'm': st.status = set_modulename(optarg); break;
      case 'g': gu4magic_num = strtoul32(optarg, 16); break;
      case 't':
        if (!take_text(type_str, sizeof type_str, optarg, 't')) return finish(&st, EXIT_FAIL);
        break;
      case 'v': {
        st.status = set_version(optarg);
        if (st.status < 0) break;
        // set_version accepted it, so it fits the module field.
        char text[MODULE_FIELD];
        copy_text(text, sizeof text, optarg);
        strtodec(text, st.version_bytes, ".");
        set_header_version(st.version_bytes);
        break;
      }
      case 'c': st.status = set_company(optarg); break;
      case 's': extractheader_only = 1; break;
      case 'f':
        if (!take_payload(&st, optarg)) return finish(&st, EXIT_FAIL);
        break;
      case 'i': ignore_flag = 0; break;
      case 'a':
        check_magic_number();
        return finish(&st, EXIT_FAIL);
      case 'n':
        if (!take_text(output_filename, sizeof output_filename, optarg, 'n'))
          return finish(&st, EXIT_FAIL);
        break;
      case 'b': st.status = set_controller_version(optarg); break;
      case 'p':
      case 'j':
        // Accepted for the callers that pass them; they change nothing.
        break;
      default:
        // getopt has printed its complaint; parsing goes on.
        print_helps();
        break;
    }
    if (st.status < 0) break;
  }
  return finish(&st, run_actions(&st));
}
