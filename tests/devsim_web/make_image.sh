#!/bin/bash
# Makes a firmware image as the switch accepts it: a tar with
# image/kix_imagecheck.sh, image/kix_imagecheck_vrn.sh (both print 0, "fits")
# and image/series_vmlinux.bix (a legacy U-Boot kernel image made with
# mkimage), wrapped by Blobsmith with the series magic and the version.
#
#   make_image.sh BLOBSMITH MAGIC VERSION KERNEL_KIB OUTDIR
# writes OUTDIR/MAV-RTL93xx.img
set -eu
blobsmith=$1 magic=$2 version=$3 kib=$4 out=$5
mkdir -p "$out/payload/image"
cd "$out/payload"
for s in kix_imagecheck.sh kix_imagecheck_vrn.sh; do
  printf '#!/bin/sh\necho 0\n' > "image/$s"
  chmod +x "image/$s"
done
head -c $((kib * 1024)) /dev/urandom > vmlinux.bin
mkimage -A mips -O linux -T kernel -C none -a 0x80000000 -e 0x80000000 \
  -n "Linux kernel" -d vmlinux.bin image/series_vmlinux.bix > /dev/null
tar -cf ../payload.tar image
cd "$out"
"$blobsmith" -e -g "$magic" -v "$version" -c DEVSIM -m KX52 -f payload.tar -o "$out" > /dev/null
rm -rf payload payload.tar
