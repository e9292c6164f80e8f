// The processes of the system as /proc shows them, linked by their parents:
// what a command started, found where its processes left its process group
// and session, and where the kernel does not hand the orphans of a command
// to the program that started it (before 3.4, or under an emulator that
// does not pass the request on). Shared by data.cgi and Blobsmith.
#pragma once
#include <sys/types.h>

// The most processes one look at /proc takes in.
enum { PROCESS_TREE_MAX = 4096 };

// The decimal process id that a /proc entry is named after, or 0 for any
// other name.
pid_t process_id_of(const char *name);

// The parent of process pid from its stat line ("pid (name) state ppid
// ..."), or -1 when it cannot be read. The name may hold blanks and
// parentheses: the fields follow the last ')'.
pid_t process_parent(pid_t pid);

// Whether process pid has a descriptor open on the file (a pipe) of device
// and inode, as fstat of the caller's own end gives them.
bool process_holds_file(pid_t pid, dev_t device, ino_t inode);

// Whether the environment of process pid holds the entry mark exactly. With
// own_user_only, only a process of the caller's effective user counts, so
// that no other user's program is taken for a mark it was given.
bool process_environ_holds(pid_t pid, const char *mark, bool own_user_only);

// Tells whether process pid belongs to a command although no parent link
// leads to it (it carries a mark, it holds the command's pipe).
typedef bool (*process_test)(pid_t pid, const void *data);

// Sends sig (0: only looks) to every descendant of root and, when member is
// given, to every process for which it is true, with its descendants; root
// itself and the calling process are never signalled. One look at /proc is
// taken first, so a process forked meanwhile is not seen. Gives how many
// processes were signalled (at most PROCESS_TREE_MAX), or -1 when /proc
// cannot be read.
int signal_process_tree(pid_t root, process_test member, const void *data, int sig);
