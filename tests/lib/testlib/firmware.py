"""Firmware images for the switch, made as the release process makes them:
a tar archive holding image/kix_imagecheck.sh, image/kix_imagecheck_vrn.sh
and image/series_vmlinux.bix (a kernel image made by mkimage), wrapped in the
image header by Blobsmith (found on PATH: the stage's /bin in the sandbox)."""
import os
import subprocess
import tempfile

from . import files

# A compatibility check carried by a test image: it logs its call in the
# device stubs' call log and prints its verdict.
_CHECK_SCRIPT = """#!/bin/sh
# Compatibility check carried by a test image: logs its call, prints its verdict.
mkdir -p /tmp/devsim
echo "%s $* (in $(pwd))" >> /tmp/devsim/calls.log
%s
"""


def _verdict(line):
    return "" if line is None else "echo '%s'" % line


def make_image(directory, version="1.0.3", controller="2", magic="09600001",
               check_line="0", vrn_line="0", kernel_size=2000, padding=0, check_after=""):
    """Makes an image in a new folder under directory; gives its path.
    check_line and vrn_line are what the two check scripts print (None:
    nothing); check_after is shell that kix_imagecheck.sh runs after
    printing; padding adds a file of that many random bytes to the archive,
    to make the image bigger; controller None leaves -b out."""
    work = tempfile.mkdtemp(prefix="image-", dir=directory)
    image_dir = os.path.join(work, "image")
    os.makedirs(image_dir)
    for name, line in (("kix_imagecheck.sh", check_line), ("kix_imagecheck_vrn.sh", vrn_line)):
        tail = "\n" + check_after if name == "kix_imagecheck.sh" and check_after else ""
        path = files.write(os.path.join(image_dir, name),
                           _CHECK_SCRIPT % (name, _verdict(line) + tail))
        os.chmod(path, 0o755)
    kernel = files.random_file(os.path.join(work, "vmlinux.bin"), kernel_size, seed=kernel_size)
    subprocess.run(["mkimage", "-A", "mips", "-O", "linux", "-T", "kernel", "-C", "none",
                    "-a", "0x80000000", "-e", "0x80000000", "-n", "Linux-test", "-d", kernel,
                    os.path.join(image_dir, "series_vmlinux.bix")],
                   check=True, stdout=subprocess.DEVNULL)
    if padding:
        files.random_file(os.path.join(image_dir, "rootfs.squashfs"), padding, seed=padding)
    subprocess.run(["tar", "-cf", "payload.tar", "image"], cwd=work, check=True)
    out = os.path.join(work, "out")
    os.makedirs(out)
    command = ["Blobsmith", "-e", "-g", magic, "-v", version]
    if controller is not None:
        command += ["-b", controller]
    command += ["-m", "SW24", "-c", "Velmar", "-f", os.path.join(work, "payload.tar"), "-o", out]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return os.path.join(out, "MAV-RTL93xx.img")
