// A system call that a signal may interrupt (it fails with EINTR) is made
// again until it is not: the run's own handlers only note a signal, and the
// code that made the call decides what the signal ends.
#pragma once

#include <cerrno>

// call() returns a count, negative with errno set on failure.
template <typename Call>
auto retrying(Call call) {
  decltype(call()) result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}
