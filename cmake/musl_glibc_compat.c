/* Two names that Debian's cross libstdc++ and libgcc (built on glibc) ask of
 * the C library, given on musl for the test programs that use libstdc++. The
 * device programs use neither library part, so nothing of this reaches them. */

/* Read by libstdc++'s reference counts: 0 keeps them atomic. */
char __libc_single_threaded = 0;

/* The unwinder tries this first and falls back to dl_iterate_phdr when it
 * fails. */
int _dl_find_object(void *address, void *result) {
  (void)address;
  (void)result;
  return -1;
}
