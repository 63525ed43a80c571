// tarvelle-exchange A B: A and B change places in one step (renameat2 with RENAME_EXCHANGE),
// so that the per-user installer never leaves its folder without a whole version in it.
// Exit status: 0 exchanged; 3 this file system cannot exchange (the installer then renames
// twice); 1 any other failure, named on standard error.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: tarvelle-exchange A B\n", stderr);
    return 1;
  }
  if (renameat2(AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) == 0) return 0;
  const int error = errno;
  if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) return 3;
  fprintf(stderr, "tarvelle-exchange: %s and %s: %s\n", argv[1], argv[2], strerror(error));
  return 1;
}
