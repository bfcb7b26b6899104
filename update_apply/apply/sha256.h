// SHA-256 (FIPS 180-4), for the content digest of each script a run
// applies, which the store records with the session.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Whether the processor has SHA-256 instructions, and the compression of
// whole 64-byte blocks with them (sha256_hardware.cpp).
bool sha256_hardware_available();
void sha256_hardware_blocks(uint32_t *state, const uint8_t *data,
                            std::size_t blocks);

class Sha256 {
 public:
  // hardware: with the processor's instructions where it has them; false
  // for the portable rounds alone.
  explicit Sha256(bool hardware = true);
  void add(const void *bytes, std::size_t size);
  // The digest of everything added, as 64 lower-case hex digits; ends it.
  std::string hex_digest();

 private:
  void compress(const uint8_t *blocks, std::size_t count);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> block_{};
  std::size_t filled_ = 0;
  uint64_t length_ = 0;  // in bytes
  bool hardware_;
};
