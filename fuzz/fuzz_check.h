// How a fuzz target reports a broken rule: it says which rule and aborts, so
// that libFuzzer stops and keeps the input that broke it.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#if defined(__GNUC__)
#define FUZZ_PRINTF_FORMAT __attribute__((format(printf, 3, 4)))
#else
#define FUZZ_PRINTF_FORMAT
#endif

[[noreturn]] FUZZ_PRINTF_FORMAT inline void fuzz_failure(
    const char *file, int line, const char *format, ...) {
  std::fprintf(stderr, "%s:%d: broken rule: ", file, line);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::abort();
}

#define FUZZ_CHECK(condition, ...)                                   \
  do {                                                               \
    if (!(condition)) fuzz_failure(__FILE__, __LINE__, __VA_ARGS__); \
  } while (0)
