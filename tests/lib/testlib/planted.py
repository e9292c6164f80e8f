"""Things another process may put where a program expects its own: a link,
a FIFO or a folder at a path under /tmp, or a socket that holds a name in
the abstract namespace."""
import contextlib
import os
import socket

from testlib import files

# What may stand at a path in place of a regular file.
KINDS = ("live symlink", "dangling symlink", "FIFO", "directory")


def plant(path, kind):
    """Puts a thing of kind (one of KINDS) at path, replacing what is there.
    A live link points to a regular file beside path."""
    files.remove(path)
    if kind == "live symlink":
        target = files.write(path + ".target", b"")
        os.symlink(target, path)
    elif kind == "dangling symlink":
        os.symlink(path + ".nowhere", path)
    elif kind == "FIFO":
        os.mkfifo(path)
    elif kind == "directory":
        os.mkdir(path)
    else:
        raise ValueError("no such kind: %r" % kind)


def unplant(path):
    files.remove(path)
    files.remove(path + ".target")


@contextlib.contextmanager
def planted(path, kind):
    """A thing of kind at path for the with block."""
    plant(path, kind)
    try:
        yield path
    finally:
        unplant(path)


@contextlib.contextmanager
def abstract_name_held(name, kind=socket.SOCK_STREAM):
    """A socket of this process bound to name in the abstract namespace for
    the with block (its address is exactly the name after the NUL)."""
    holder = socket.socket(socket.AF_UNIX, kind)
    try:
        holder.bind("\0" + name)
        yield holder
    finally:
        holder.close()
