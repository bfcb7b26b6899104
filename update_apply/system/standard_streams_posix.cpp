/*
 * Goes straight to the descriptor, past stdio; POSIX translates no line ends, so nothing needs
 * setting.
 */
#include "standard_streams.h"

#include <unistd.h>

void use_binary_standard_streams() {}

void write_to_standard_error(const char *bytes, std::size_t size) {
  ssize_t written = write(STDERR_FILENO, bytes, size);
  (void)written;
}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }
