/*
 * Hashes a message handed over in pieces of any size. Whole 64-byte blocks go from the caller's
 * memory straight to compress(), which uses the processor's instructions or the portable rounds; a
 * shorter tail waits in block_ for the next add(). hex_digest() sends its padding through add()
 * too, so it changes the state and must come once, last.
 */
#include "sha256.h"

#include <algorithm>
#include <cstring>

namespace {


// n must be 1 to 31: a shift by 32 is undefined.
constexpr uint32_t rotate(uint32_t x, int n) { return x >> n | x << (32 - n); }

// Asked once: the answer never changes.
bool hardware_present() {
  static const bool present = sha256_hardware_available();
  return present;
}

// The portable rounds over one block.
void compress_block(std::array<uint32_t, 8> &state, const uint8_t *block) {
  uint32_t w[64];
  for (int i = 0; i < 16; i++)
    w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 |
           uint32_t{block[4 * i + 2]} << 8 | uint32_t{block[4 * i + 3]};
  for (int i = 16; i < 64; i++) {
    uint32_t s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ w[i - 15] >> 3;
    uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ w[i - 2] >> 10;
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3],
           e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; i++) {
    uint32_t t1 = h + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) +
                  ((e & f) ^ (~e & g)) + kSha256Rounds[i] + w[i];
    uint32_t t2 = (rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) +
                  ((a & b) ^ (a & c) ^ (b & c));
    // Runs from h down to a, so that each register takes its neighbour's old value.
    h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
  }
  state[0] += a, state[1] += b, state[2] += c, state[3] += d;
  state[4] += e, state[5] += f, state[6] += g, state[7] += h;
}

}  // namespace

Sha256::Sha256(bool hardware)
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      hardware_(hardware && hardware_present()) {}

void Sha256::compress(const uint8_t *blocks, std::size_t count) {
  if (hardware_) {
    sha256_hardware_blocks(state_.data(), blocks, count);
    return;
  }
  for (std::size_t i = 0; i < count; i++) compress_block(state_, blocks + 64 * i);
}

void Sha256::add(const void *bytes, std::size_t size) {
  const uint8_t *in = static_cast<const uint8_t *>(bytes);
  length_ += size;
  // A waiting tail is completed first: with 60 bytes waiting and 10 added, 4 fill the block and 6
  // wait.
  if (filled_ > 0) {
    std::size_t take = std::min(size, block_.size() - filled_);
    std::memcpy(block_.data() + filled_, in, take);
    filled_ += take, in += take, size -= take;
    if (filled_ < block_.size()) return;
    compress(block_.data(), 1);
    filled_ = 0;
  }
  std::size_t whole = size / block_.size();
  if (whole > 0) compress(in, whole);
  in += whole * block_.size();
  size -= whole * block_.size();
  if (size > 0) std::memcpy(block_.data(), in, size);
  filled_ = size;
}

std::string Sha256::hex_digest() {
  // Taken before the padding, which add() counts in length_ as well.
  uint64_t bits = length_ * 8;
  uint8_t pad[72] = {0x80};
  // Leaves 8 bytes for the length at a block's end: 3 waiting bytes take 53 of padding (3 + 53 + 8
  // = 64), 60 take 60 (128, two blocks).
  std::size_t pad_size = (filled_ < 56 ? 56 : 120) - filled_;
  for (int i = 0; i < 8; i++)
    pad[pad_size + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  add(pad, pad_size + 8);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint32_t word : state_)
    for (int shift = 28; shift >= 0; shift -= 4)
      hex += kDigits[word >> shift & 0xF];
  return hex;
}
