// SHA-256 (FIPS 180-4), for the content digest of each script a run
// applies, which the store records with the session.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
 public:
  Sha256();
  void add(const void *bytes, std::size_t size);
  // The digest of everything added, as 64 lower-case hex digits; ends it.
  std::string hex_digest();

 private:
  void compress(const uint8_t *block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> block_{};
  std::size_t filled_ = 0;
  uint64_t length_ = 0;  // in bytes
};
