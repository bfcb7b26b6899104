// A code or text as an engine read it back: the bytes as stored, cut to
// the field's width, and a shorter one padded with spaces, as the field
// went in.  One rule for every engine.
#pragma once

#include <cstddef>
#include <cstring>

namespace record_store {

inline void copy_padded(const void *bytes, size_t size, char *out,
                        size_t width) {
  if (size > width) size = width;
  if (size > 0) std::memcpy(out, bytes, size);
  std::memset(out + size, ' ', width - size);
}

}  // namespace record_store
