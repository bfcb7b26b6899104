/*
** Put in front of the C library with LD_PRELOAD, fails one class of calls
** on files under a folder, the way a failing disk would, or records every
** change made to those files so that a power cut can be replayed.
**
**   FAULT_DIR     only calls on files whose path starts with this count
**   FAULT_CLASS   write, read, sync, truncate or unlink; or malloc, which
**                 fails the Nth call of malloc in the whole process
**   FAULT_AT      the number (from 1) of the call of that class that fails
**   FAULT_MODE    once (default), or from: that call and every later one
**   FAULT_ERRNO   EIO (default) or ENOSPC
**   FAULT_EVERY   malloc: count allocations though none is failed
**   FAULT_COUNTS  at exit, "CLASS COUNT" lines are written to this file:
**                 how many calls of each class were made
**   FAULT_RECORD  every write, sync, truncate and unlink is appended to this
**                 file (see power_cut_test.py for the format)
**   FAULT_STACK   when set, the stack of each call failed is written to
**                 standard error: where a fault met in a sweep came from
*/
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum fault_class { WRITE, READ, SYNC, TRUNCATE, UNLINK, MALLOC, CLASSES };
static const char *const class_names[CLASSES] = {
    "write", "read", "sync", "truncate", "unlink", "malloc"};

static const char *folder;
static size_t folder_length;
static int failing_class = -1;
static long fail_at;
static int fail_from;
static int fail_errno = EIO;
static long calls[CLASSES];
static int record_fd = -1;
static int set_up_done;
static int count_allocations;

static ssize_t (*real_write)(int, const void *, size_t);
static ssize_t (*real_pwrite64)(int, const void *, size_t, off_t);
static ssize_t (*real_read)(int, void *, size_t);
static ssize_t (*real_pread64)(int, void *, size_t, off_t);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_ftruncate64)(int, off_t);
static int (*real_unlink)(const char *);

static void *next(const char *name) { return dlsym(RTLD_NEXT, name); }

static int show_stack;

static void write_stack(void) {
  void *frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
}

__attribute__((constructor)) static void set_up(void) {
  real_write = next("write");
  real_pwrite64 = next("pwrite64");
  real_read = next("read");
  real_pread64 = next("pread64");
  real_fsync = next("fsync");
  real_fdatasync = next("fdatasync");
  real_ftruncate64 = next("ftruncate64");
  real_unlink = next("unlink");
  folder = getenv("FAULT_DIR");
  folder_length = folder != NULL ? strlen(folder) : 0;
  const char *name = getenv("FAULT_CLASS");
  for (int c = 0; name != NULL && c < CLASSES; c++)
    if (strcmp(name, class_names[c]) == 0) failing_class = c;
  const char *at = getenv("FAULT_AT");
  fail_at = at != NULL ? atol(at) : 0;
  const char *mode = getenv("FAULT_MODE");
  fail_from = mode != NULL && strcmp(mode, "from") == 0;
  const char *error = getenv("FAULT_ERRNO");
  if (error != NULL && strcmp(error, "ENOSPC") == 0) fail_errno = ENOSPC;
  const char *record = getenv("FAULT_RECORD");
  if (record != NULL)
    record_fd = open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const char *every = getenv("FAULT_EVERY");
  count_allocations = failing_class == MALLOC ||
                      (every != NULL && strcmp(every, "malloc") == 0);
  show_stack = getenv("FAULT_STACK") != NULL;
  if (show_stack) {
    void *warm[1];
    backtrace(warm, 1);  /* loads what it needs now, not at a failed call */
  }
  set_up_done = 1;
}

__attribute__((destructor)) static void tear_down(void) {
  const char *counts = getenv("FAULT_COUNTS");
  if (counts == NULL) return;
  FILE *out = fopen(counts, "w");
  if (out == NULL) return;
  for (int c = 0; c < CLASSES; c++)
    fprintf(out, "%s %ld\n", class_names[c], calls[c]);
  fclose(out);
}

static int watched_path(const char *path) {
  return folder != NULL && path != NULL &&
         strncmp(path, folder, folder_length) == 0;
}

/* The path of an open file, into path; 0 when it is not watched. */
static int watched_fd(int fd, char *path, size_t size) {
  if (folder == NULL || fd < 0) return 0;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, size - 1);
  if (n < 0) return 0;
  path[n] = '\0';
  return watched_path(path);
}

/* Counts a call of this class; whether it is the one to fail. */
static int fails(int c) {
  long n = ++calls[c];
  if (c != failing_class || fail_at <= 0) return 0;
  int failing = fail_from ? n >= fail_at : n == fail_at;
  if (failing && show_stack) write_stack();
  return failing;
}

static void record(const char *kind, const char *path, long long a,
                   long long b, const void *bytes) {
  if (record_fd < 0) return;
  char line[4200];
  int n = snprintf(line, sizeof line, "%s %lld %lld %s\n", kind, a, b, path);
  real_write(record_fd, line, (size_t)n);
  if (bytes != NULL) real_write(record_fd, bytes, (size_t)b);
}

static ssize_t positioned_write(int fd, const void *bytes, size_t size,
                                off_t offset, int positioned) {
  char path[4096];
  if (!watched_fd(fd, path, sizeof path))
    return positioned ? real_pwrite64(fd, bytes, size, offset)
                      : real_write(fd, bytes, size);
  if (fails(WRITE)) {
    errno = fail_errno;
    return -1;
  }
  if (!positioned) offset = lseek(fd, 0, SEEK_CUR);
  ssize_t done = positioned ? real_pwrite64(fd, bytes, size, offset)
                            : real_write(fd, bytes, size);
  if (done > 0) record("W", path, (long long)offset, (long long)done, bytes);
  return done;
}

ssize_t write(int fd, const void *bytes, size_t size) {
  return positioned_write(fd, bytes, size, 0, 0);
}

ssize_t pwrite64(int fd, const void *bytes, size_t size, off_t offset) {
  return positioned_write(fd, bytes, size, offset, 1);
}

ssize_t pwrite(int fd, const void *bytes, size_t size, off_t offset) {
  return positioned_write(fd, bytes, size, offset, 1);
}

static int read_fails(int fd) {
  char path[4096];
  if (!watched_fd(fd, path, sizeof path) || !fails(READ)) return 0;
  errno = fail_errno == ENOSPC ? EIO : fail_errno;
  return 1;
}

ssize_t read(int fd, void *bytes, size_t size) {
  return read_fails(fd) ? -1 : real_read(fd, bytes, size);
}

ssize_t pread64(int fd, void *bytes, size_t size, off_t offset) {
  return read_fails(fd) ? -1 : real_pread64(fd, bytes, size, offset);
}

ssize_t pread(int fd, void *bytes, size_t size, off_t offset) {
  return read_fails(fd) ? -1 : real_pread64(fd, bytes, size, offset);
}

static int sync_call(int fd, int (*real)(int)) {
  char path[4096];
  if (!watched_fd(fd, path, sizeof path)) return real(fd);
  if (fails(SYNC)) {
    errno = fail_errno;
    return -1;
  }
  int result = real(fd);
  if (result == 0) record("S", path, 0, 0, NULL);
  return result;
}

int fsync(int fd) { return sync_call(fd, real_fsync); }
int fdatasync(int fd) { return sync_call(fd, real_fdatasync); }

int ftruncate64(int fd, off_t size) {
  char path[4096];
  if (!watched_fd(fd, path, sizeof path)) return real_ftruncate64(fd, size);
  if (fails(TRUNCATE)) {
    errno = fail_errno;
    return -1;
  }
  int result = real_ftruncate64(fd, size);
  if (result == 0) record("T", path, (long long)size, 0, NULL);
  return result;
}

int ftruncate(int fd, off_t size) { return ftruncate64(fd, size); }

#ifndef FAULT_SHIM_NO_MALLOC
/* The C library's own allocator, under the name it exports for this. */
extern void *__libc_malloc(size_t size);

void *malloc(size_t size) {
  /* Allocations before the settings are read are the loader's and the
     shim's own.  Counted only when asked for (FAULT_CLASS or FAULT_EVERY
     malloc): counting costs little, but is not free. */
  if (set_up_done && count_allocations && fails(MALLOC)) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_malloc(size);
}
#endif

int unlink(const char *path) {
  if (!watched_path(path)) return real_unlink(path);
  if (fails(UNLINK)) {
    errno = fail_errno == ENOSPC ? EIO : fail_errno;
    return -1;
  }
  int result = real_unlink(path);
  if (result == 0) record("U", path, 0, 0, NULL);
  return result;
}
