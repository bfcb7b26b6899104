#include "standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <streambuf>

#include "wide_paths_windows.h"

namespace {

// Standard output as the bytes written, straight to its handle: no line
// end translation, and a failed write sets errno as on POSIX (the C
// runtime calls a pipe closed by its reader EINVAL, not EPIPE).
class OutputBuffer : public std::streambuf {
 public:
  OutputBuffer() { setp(bytes_, bytes_ + sizeof bytes_); }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    const char *next = pbase();
    while (next < pptr()) {
      DWORD written = 0;
      if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), next,
                     static_cast<DWORD>(pptr() - next), &written, nullptr)) {
        fail_with_system_error(GetLastError());
        return -1;
      }
      next += written;
    }
    setp(bytes_, bytes_ + sizeof bytes_);
    return 0;
  }

 private:
  char bytes_[64 * 1024];
};

}  // namespace

void use_binary_standard_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Never destroyed: the runtime flushes std::cout after static objects go.
  static OutputBuffer *output = new OutputBuffer;
  std::cout.rdbuf(output);
}

void write_to_standard_error(const char *bytes, std::size_t size) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes, static_cast<DWORD>(size),
            &written, nullptr);
}

// GetConsoleMode succeeds only on a console; _isatty() also says yes to
// the NUL device and to a serial port.
bool standard_error_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
