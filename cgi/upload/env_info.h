// The switch's identity as the device writes it into /tmp/Env_Info.txt:
// lines of the form "KEY...: value", read by key anywhere in the line.
#pragma once

constexpr const char *ENV_INFO_PATH = "/tmp/Env_Info.txt";

struct env_info {
  char series_magic[9];   // SERIES_MAGIC: hexadecimal magic that images must carry
  char series_name[36];   // SERIES_NAME: selects the check steps; archive base name
  char magic_number[9];   // MAGIC_NUMBER: the argument of the version-check scripts
};

// Fills info from the file at path, reading lines of at most line_size - 1
// characters (a longer line is read as several). The value of a line is
// the first blank-delimited word after its first ":", cut to the field's
// size; a later line of a key wins, and a line without such a word leaves
// the field as it was. Every field starts empty.
// Gives 0, or -1 when the file cannot be opened (info then all empty).
int read_env_info(const char *path, int line_size, env_info *info);
