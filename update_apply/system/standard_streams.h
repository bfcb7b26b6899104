// The standard streams as the platform has them.
#pragma once

#include <cstddef>

// Makes standard input, output and error carry bytes as they are, with no
// line-end translation, so that a dump and every message are the same bytes
// on every platform.  Call once, before anything is read or written.
void use_binary_standard_streams();

// Writes to standard error at once, allocating nothing and taking no lock,
// so that a signal handler or a program out of memory can still say why it
// ends.  Errors are ignored: there is nowhere else to tell.
void write_to_standard_error(const char *bytes, std::size_t size);

// Whether standard error is a terminal (a console window), which is told
// of waits and progress.
bool standard_error_is_terminal();
