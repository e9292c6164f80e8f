"""Helpers of the Blobsmith whole-program tests (run inside the sandbox)."""
import os
import struct
import time
import zlib

from testlib import checks, files, programs, sandbox

TOOL = "/bin/Blobsmith"
DEFAULT_MAGIC = 0x09600001
ENV = dict(os.environ, TZ="UTC")
HELP = (
    "-m: module name \n-e: encapsulate to image \n-d: decapsulate from image \n"
    "-g: magic \n-s: extract header skip crc check \n-v: version \n"
    "-f: full filename & path \n-o: output directory \n-t: output type \n"
    "-r: Print header for uboot mkimage\n-a: Check magic number\n-b: Controller version\n"
)
EINVAL_LINE = "strerror:Invalid argument\n"


def run(*args, cwd=None, timeout=300):
    """Runs the tool; gives a Ran, which compares as (exit code, stdout
    text, stderr text). A run that outlasts `timeout` seconds is ended and
    gives the exit code "hung"."""
    return programs.run([TOOL, *args], cwd=cwd, env=ENV, timeout=timeout, encoding="latin-1")


def run_measured(*args):
    """As run, with ran.peak_kib: the tool's peak resident memory in KiB."""
    return programs.run_measured([TOOL, *args], env=ENV, encoding="latin-1")


def image_crc(data):
    """The image checksum: the register starts at 0, no final complement."""
    return ~zlib.crc32(data, 0xFFFFFFFF) & 0xFFFFFFFF


def make_image(payload, magic=DEFAULT_MAGIC, date=0, size=None, company=b"",
               version=(0, 0, 0, 0), module=b"", data_crc=None, header_crc=None):
    """Builds an image independently of the tool; any field may be forced."""
    head = bytearray(64)
    struct.pack_into(">IIII8sI4B32s", head, 0, magic, 0, date,
                     len(payload) if size is None else size, company,
                     image_crc(payload) if data_crc is None else data_crc,
                     *version, module)
    crc = image_crc(bytes(head)) if header_crc is None else header_crc
    struct.pack_into(">I", head, 4, crc)
    return bytes(head) + payload


def header_fields(image):
    magic, hcrc, date, size, company, dcrc = struct.unpack_from(">IIII8sI", image, 0)
    return dict(magic=magic, header_crc=hcrc, date=date, size=size,
                company=company, data_crc=dcrc, version=tuple(image[28:32]),
                module=image[32:64])


def header_date(t):
    tm = time.gmtime(t)
    return "%d/%d/%d %02d:%02d" % (tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min)


def printed_header(image):
    """The header print the tool gives for `image`."""
    f = header_fields(image)
    text = f["module"].split(b"\0")[0]
    model = f["module"][len(text) + 1:].split(b"\0")[0]
    v = f["version"]
    return ("magic number: 0x%x\nheader crc: 0x%x\ndate: %s\nfilesize: %d\n"
            "company: %s\nData crc: 0x%x\nversion: %d.%02d.%02d\nModule: %s\nModel: %s\n" % (
                f["magic"], f["header_crc"], header_date(f["date"]), f["size"],
                f["company"].split(b"\0")[0].decode("latin-1"), f["data_crc"],
                v[0], v[1], v[2], text.decode("latin-1"), model.decode("latin-1")))


def main(tests):
    """Runs each test(scratch) with a fresh scratch folder under the
    sandbox's /tmp, and ends with the report."""
    sandbox.enter()
    checks.run_tests(tests, lambda: files.scratch_folder("/tmp", "blobsmith-"))


ALPHABET = ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-")


def pack_name(name):
    """The packed module name, written out from the packing rules."""
    codes = [ALPHABET.index(c) + 1 for c in name]
    out = bytearray([codes[0]])
    rest = codes[1:]
    for i in range(0, len(rest), 4):
        b = (rest[i:i + 4] + [0, 0, 0])[:4]
        group = [((b[0] << 2) | (b[1] >> 4)) & 0xFF,
                 ((b[1] << 4) | (b[2] >> 2)) & 0xFF,
                 (((b[2] << 6) & 0xC0) | b[3]) & 0xFF]
        for byte in group:
            if byte == 0:
                break
            out.append(byte)
    return bytes(out)


def file_info(filename, image):
    f = header_fields(image)
    v = f["version"]
    return ("Filename: %s\nmagic number: 0x%08x\ndate: %s\nsize: %d\nVendor: %s\n"
            "version: %d.%02d.%02d\nmodule: %s\n" % (
                filename, f["magic"], header_date(f["date"]), f["size"],
                f["company"].split(b"\0")[0].decode("latin-1"), v[0], v[1], v[2],
                f["module"].split(b"\0")[0].decode("latin-1")))
