#!/usr/bin/env python3
"""The emulated whole switch's boot loader, played by the controller
(devsim/system/start) on the flash image while qemu is stopped.
The layout is in devsim/system/README.md, "The flash".

usage:
  loader.py factory FLASH KERNEL INITRD VERSION
      a new flash: the delivered firmware (a vmlinux and an initramfs) in
      slot A, the factory boot environment, everything else erased
  loader.py boot FLASH OUT_DIR [BOUND]
      what the loader does at power-on: reads the boot environment, counts
      the boot, falls back to the other slot when the active one has used
      up its boot limit, checks the slot's kernel and root images as bootm
      does and extracts them to OUT_DIR/kernel and OUT_DIR/initrd. Prints
      its lines as the loader's console output; ends with 1 when no slot
      can be booted. BOUND (seconds) only names the wait in the fallback's
      reason.
  loader.py printenv FLASH [NAME...]      the environment, NAME=VALUE lines
  loader.py setenv FLASH NAME [VALUE]     sets NAME (removes it without VALUE)
"""
import gzip
import os
import struct
import subprocess
import sys
import tempfile
import zlib

MiB = 1 << 20
FLASH_SIZE = 96 * MiB
ENV_COPIES = (0x40000, 0x50000)
ENV_SIZE = 0x10000
SLOTS = {"A": 0x100000, "B": 0x2900000}
SLOT_SIZE = 40 * MiB
KERNEL_AT, KERNEL_MAX = 0, 8 * MiB
ROOT_AT = 8 * MiB
INFO_SIZE = 0x10000
INFO_AT = SLOT_SIZE - INFO_SIZE
ROOT_MAX = INFO_AT - ROOT_AT
# The data partition holds the switch's kept state, in its own format; the loader
# leaves it alone.
DATA_AT, DATA_SIZE = 0x5100000, 15 * MiB

# bootpartition, as the switch's boot magic check reads it: 0 is slot A.
SLOT_OF = {"0": "A", "1": "B"}
PARTITION_OF = {"A": "0", "B": "1"}
OTHER = {"A": "B", "B": "A"}

FACTORY_ENV = [("bootpartition", "0"), ("bootcount", "0"), ("bootlimit", "3"),
               ("upgrade_available", "0"), ("boots", "0")]

# The legacy image header (64 bytes, big-endian).
IH_MAGIC = 0x27051956
IH_OS_LINUX, IH_ARCH_MIPS = 5, 5
IH_TYPE_KERNEL, IH_TYPE_RAMDISK = 2, 3
IH_COMP_NONE, IH_COMP_GZIP = 0, 1
HEADER = struct.Struct(">7I4B32s")


# ---- the boot environment: two copies, each a big-endian CRC-32 of the
# data, a flag byte (the copy with the higher flag is the newer, 255 before
# 0) and "name=value" texts ended by NUL, the last by two.

def _read_copy(f, offset):
    f.seek(offset)
    block = f.read(ENV_SIZE)
    if len(block) != ENV_SIZE:
        return None
    crc, flag, data = struct.unpack(">I", block[:4])[0], block[4], block[5:]
    return (flag, data) if zlib.crc32(data) == crc else None


def read_env(flash):
    """(variables as a list of (name, value), index of the current copy,
    its flag), or (None, 0, 0) when neither copy holds a good CRC."""
    with open(flash, "rb") as f:
        copies = [_read_copy(f, o) for o in ENV_COPIES]
    if copies[0] and copies[1]:
        f0, f1 = copies[0][0], copies[1][0]
        current = 1 if (f0 == 255 and f1 == 0) or (f1 > f0 and not (f1 == 255 and f0 == 0)) else 0
    elif copies[0] or copies[1]:
        current = 0 if copies[0] else 1
    else:
        return None, 0, 0
    flag, data = copies[current]
    env = []
    for item in data.split(b"\0"):
        if not item:
            break
        name, _, value = item.decode("latin-1").partition("=")
        env.append((name, value))
    return env, current, flag


def write_env(flash, env, current=0, flag=0):
    """Writes env into the copy that is not current, with the next flag: an
    interrupted write leaves the current copy as it was."""
    data = b"".join(("%s=%s" % kv).encode("latin-1") + b"\0" for kv in env) + b"\0"
    if len(data) > ENV_SIZE - 5:
        raise ValueError("the boot environment is full")
    data = data.ljust(ENV_SIZE - 5, b"\0")
    block = struct.pack(">IB", zlib.crc32(data), (flag + 1) & 0xFF) + data
    fd = os.open(flash, os.O_WRONLY)
    try:
        os.pwrite(fd, block, ENV_COPIES[1 - current])
        os.fsync(fd)
    finally:
        os.close(fd)


def update_env(flash, changes):
    """Sets (value) or removes (None) the variables of changes in one write."""
    env, current, flag = read_env(flash)
    env = list(env or FACTORY_ENV)
    for name, value in changes.items():
        env = [kv for kv in env if kv[0] != name]
        if value is not None:
            env.append((name, value))
    write_env(flash, env, current, flag)
    return dict(env)


# ---- legacy images, as mkimage makes them and bootm checks them.

def check_image(flash, offset, limit, kind):
    """(header fields, data) of the legacy image at offset, or (None, why)."""
    with open(flash, "rb") as f:
        f.seek(offset)
        raw = f.read(HEADER.size)
        if len(raw) < HEADER.size:
            return None, "no image header"
        (magic, hcrc, stamp, size, load, entry, dcrc, os_, arch, type_, comp, name) = HEADER.unpack(raw)
        if magic != IH_MAGIC:
            return None, "bad magic number 0x%08x" % magic
        if zlib.crc32(raw[:4] + b"\0\0\0\0" + raw[8:]) != hcrc:
            return None, "bad header checksum"
        if size > limit - HEADER.size:
            return None, "data size %d does not fit its area" % size
        data = f.read(size)
    if len(data) != size or zlib.crc32(data) != dcrc:
        return None, "bad data checksum"
    if (os_, arch, type_) != (IH_OS_LINUX, IH_ARCH_MIPS, kind) or comp not in (IH_COMP_NONE, IH_COMP_GZIP):
        return None, "not a MIPS Linux %s image" % ("kernel" if kind == IH_TYPE_KERNEL else "ramdisk")
    fields = {"name": name.split(b"\0")[0].decode("latin-1"), "size": size, "comp": comp}
    return fields, data


def slot_info(flash, slot):
    """The text kept behind the slot's images (the firmware image's
    description: version, magic number), "" when there is none."""
    with open(flash, "rb") as f:
        f.seek(SLOTS[slot] + INFO_AT)
        text = f.read(INFO_SIZE).split(b"\0")[0]
    return text.decode("latin-1", "replace")


def info_value(info, key):
    for line in info.splitlines():
        if line.startswith(key + ":"):
            return line.split(":", 1)[1].strip()
    return ""


def slot_version(flash, slot):
    module = info_value(slot_info(flash, slot), "module")
    return module.split("-")[1] if module.count("-") >= 1 else ""


def firmware_in(flash, slot):
    version = slot_version(flash, slot)
    return "firmware %s in slot %s" % (version, slot) if version else "slot %s" % slot


def check_slot(flash, slot):
    """(kernel bytes, initrd bytes, kernel name) of a bootable slot, or
    (None, why, None)."""
    kernel, data = check_image(flash, SLOTS[slot] + KERNEL_AT, KERNEL_MAX, IH_TYPE_KERNEL)
    if kernel is None:
        return None, "kernel: " + data, None
    root, initrd = check_image(flash, SLOTS[slot] + ROOT_AT, ROOT_MAX, IH_TYPE_RAMDISK)
    if root is None:
        return None, "root: " + initrd, None
    if kernel["comp"] == IH_COMP_GZIP:
        try:
            data = gzip.decompress(data)
        except (OSError, EOFError, zlib.error):
            return None, "kernel: cannot be uncompressed", None
    if root["comp"] == IH_COMP_GZIP:
        return None, "root: a compressed ramdisk image (the kernel unpacks its own)", None
    return data, initrd, kernel["name"]


def boot(flash, out, bound):
    say = lambda text: print("loader: " + text, flush=True)
    env, current, flag = read_env(flash)
    if env is None:
        say("bad CRC in both copies of the boot environment; using the factory environment")
        env, current, flag = list(FACTORY_ENV), 0, 0
    values = dict(env)
    slot = SLOT_OF.get(values.get("bootpartition", ""), "A")
    count = _number(values.get("bootcount")) + 1
    limit = _number(values.get("bootlimit"), 3)
    changes = {"bootcount": str(count)}
    kernel, initrd, name = check_slot(flash, slot)
    other = OTHER[slot]
    # The active slot has had its boot limit of tries without coming up, or
    # cannot be booted at all: the other slot, if it can be.
    if kernel is None or (limit and count > limit):
        why = ("did not come up within %s s, %d times" % (bound, limit) if kernel is not None
               else "cannot be booted (%s)" % initrd)
        say("slot %s %s" % (slot, why))
        alt_kernel, alt_initrd, alt_name = check_slot(flash, other)
        if alt_kernel is not None:
            say("falling back to slot %s" % other)
            changes.update(bootpartition=PARTITION_OF[other], bootcount="1", upgrade_available="0",
                           fell_back="%s %s; the switch fell back to %s" % (
                               firmware_in(flash, slot), why, firmware_in(flash, other)))
            slot, kernel, initrd, name = other, alt_kernel, alt_initrd, alt_name
        elif kernel is None:
            say("slot %s cannot be booted either (%s); nothing to boot" % (other, alt_initrd))
            _apply(flash, env, current, flag, changes)
            return 1
        else:
            say("slot %s cannot be booted (%s); trying slot %s again" % (other, alt_initrd, slot))
    _apply(flash, env, current, flag, changes)
    for path, data in ((os.path.join(out, "kernel"), kernel), (os.path.join(out, "initrd"), initrd)):
        with open(path + ".new", "wb") as f:
            f.write(data)
        os.replace(path + ".new", path)
    say("booting %s: %s (try %s of %s)" % (firmware_in(flash, slot), name, changes["bootcount"],
                                            limit or "no limit"))
    return 0


def _apply(flash, env, current, flag, changes):
    env = [kv for kv in env if kv[0] not in changes]
    env += [(k, v) for k, v in changes.items() if v is not None]
    write_env(flash, env, current, flag)


def _number(text, default=0):
    try:
        return max(0, int(text))
    except (TypeError, ValueError):
        return default


# ---- the factory flash.

def mkimage(kind, comp, name, data_path, out_path, entry=0x80100000):
    subprocess.run(["mkimage", "-A", "mips", "-O", "linux", "-T", kind, "-C", comp, "-a", "0x80100000",
                    "-e", "0x%08x" % entry, "-n", name, "-d", data_path, out_path],
                   check=True, stdout=subprocess.DEVNULL)


def elf_entry(path):
    with open(path, "rb") as f:
        head = f.read(28)
    if head[:4] != b"\x7fELF" or head[4] != 1 or head[5] != 2:
        raise ValueError("%s is not a 32-bit big-endian ELF kernel" % path)
    return struct.unpack(">I", head[24:28])[0]


def factory(flash, kernel, initrd, version, magic="4d563933"):
    """A flash as delivered: slot A holds the firmware, slot B is erased."""
    with tempfile.TemporaryDirectory() as work:
        packed = os.path.join(work, "vmlinux.gz")
        with open(kernel, "rb") as src, gzip.open(packed, "wb", compresslevel=6) as dst:
            dst.write(src.read())
        mkimage("kernel", "gzip", "Linux switch " + version, packed, os.path.join(work, "kernel.bix"),
                elf_entry(kernel))
        mkimage("ramdisk", "none", "switch root " + version, initrd, os.path.join(work, "root.bix"))
        with open(os.path.join(work, "kernel.bix"), "rb") as f:
            kernel_image = f.read()
        with open(os.path.join(work, "root.bix"), "rb") as f:
            root_image = f.read()
    if len(kernel_image) > KERNEL_MAX or len(root_image) > ROOT_MAX:
        raise ValueError("the delivered kernel or root does not fit its slot")
    info = ("Filename: factory\nmagic number: 0x%s\nsize: %d\nmodule: IMG-%s\n" % (
        magic, len(kernel_image) + len(root_image), version)).encode()
    # Everything but slot A and the environment reads zero (a sparse file).
    with open(flash + ".new", "wb") as f:
        f.truncate(FLASH_SIZE)
        f.seek(SLOTS["A"] + KERNEL_AT)
        f.write(kernel_image)
        f.seek(SLOTS["A"] + ROOT_AT)
        f.write(root_image)
        f.seek(SLOTS["A"] + INFO_AT)
        f.write(info + b"\0" * (INFO_SIZE - len(info)))
    write_env(flash + ".new", FACTORY_ENV, current=1, flag=255)
    write_env(flash + ".new", FACTORY_ENV, current=0, flag=0)
    os.replace(flash + ".new", flash)


def main(argv):
    if len(argv) == 5 and argv[0] == "factory":
        factory(*argv[1:])
        return 0
    if len(argv) in (3, 4) and argv[0] == "boot":
        return boot(argv[1], argv[2], argv[3] if len(argv) == 4 else "?")
    if len(argv) >= 2 and argv[0] == "printenv":
        env, _, _ = read_env(argv[1])
        if env is None:
            print("## Error: bad CRC in both copies of the boot environment", file=sys.stderr)
            return 1
        names = argv[2:]
        values = dict(env)
        status = 0
        for name, value in (env if not names else [(n, values.get(n)) for n in names]):
            if value is None:
                print('## Error: "%s" not defined' % name, file=sys.stderr)
                status = 1
            else:
                print("%s=%s" % (name, value))
        return status
    if len(argv) in (3, 4) and argv[0] == "setenv":
        update_env(argv[1], {argv[2]: argv[3] if len(argv) == 4 else None})
        return 0
    print(__doc__, file=sys.stderr if argv and argv[0] not in ("-h", "--help") else sys.stdout)
    return 0 if argv and argv[0] in ("-h", "--help") else 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
