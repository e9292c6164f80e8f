"""Files of a test: read, write and remove without ceremony, pseudo-random
contents, digests, scratch folders, and waiting for a state to come."""
import contextlib
import hashlib
import os
import shutil
import tempfile
import time


def write(path, data, mtime=None):
    """Writes bytes or text to path, making its folder; gives the path."""
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)
    if mtime is not None:
        os.utime(path, (mtime, mtime))
    return path


def read(path, default=None):
    """The bytes of path, or default when it cannot be read."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return default


def read_text(path, default=None):
    """The text of path (UTF-8, undecodable bytes kept), or default."""
    data = read(path)
    return default if data is None else data.decode("utf-8", "surrogateescape")


def remove(path):
    """Removes a file, link or whole folder; nothing when it is missing."""
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path, ignore_errors=True)
    elif os.path.lexists(path):
        os.unlink(path)


def random_file(path, size, seed=1):
    """A file of size pseudo-random bytes (quick to make, never compressible,
    the same for the same seed). Gives the path."""
    with open(path, "wb") as f:
        left, n = size, 0
        first = hashlib.sha256(str(seed).encode()).digest()
        while left > 0:
            chunk = hashlib.sha256(first + n.to_bytes(4, "big")).digest() * 2048  # 64 KiB
            f.write(chunk[:min(left, len(chunk))])
            left -= min(left, len(chunk))
            n += 1
    return path


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            block = f.read(1 << 20)
            if not block:
                return h.hexdigest()
            h.update(block)


@contextlib.contextmanager
def scratch_folder(parent="/tmp", prefix="test-"):
    """A new folder under parent for the with block, removed after it."""
    folder = tempfile.mkdtemp(prefix=prefix, dir=parent)
    try:
        yield folder
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def wait_for(predicate, timeout, step=0.05):
    """Polls predicate until it holds or `timeout` seconds pass; gives its
    last value."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()
