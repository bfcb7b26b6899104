// The scripts' digests: known answers, and the processor's instructions
// giving what the portable rounds give at every length around a block.
#include "apply/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string digest_of(const std::string &bytes, bool hardware,
                      std::size_t piece = std::string::npos) {
  // With the default piece, min cuts the first add to the whole input, and adding npos to 0 puts
  // the position past the end, so the loop runs once. Empty input never reaches add.
  Sha256 digest(hardware);
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    digest.add(bytes.data() + at, std::min(piece, bytes.size() - at));
  return digest.hex_digest();
}

TEST(Sha256, GivesTheKnownDigests) {
  struct Case {
    std::string bytes;
    const char *digest;
  };
  // The third message has 56 bytes: with the padding byte and the 8-byte length it needs 65, so
  // the padding spills into a second block.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Pieces of 63 bytes drift against the 64-byte block, so partial blocks must be carried between
  // calls; 4096 is a whole number of blocks.
  for (const Case &c : cases)
    for (bool hardware : {false, true})
      for (std::size_t piece : {std::string::npos, std::size_t{1},
                                std::size_t{63}, std::size_t{4096}}) {
        SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes in pieces of " +
                     std::to_string(piece) + (hardware ? ", hardware" : ""));
        EXPECT_EQ(digest_of(c.bytes, hardware, piece), c.digest);
      }
}

TEST(Sha256, InstructionsAndPortableRoundsAgreeAtEveryLength) {
  std::string bytes;
  for (int i = 0; i < 300; i++) {
    // Compared before the byte is added, so i is also the length, from 0 to 299.
    EXPECT_EQ(digest_of(bytes, true), digest_of(bytes, false)) << i;
    bytes += static_cast<char>(i * 37 + 11);
  }
}

}  // namespace
