// A record store for tests: it records every call it receives, with its
// arguments, and answers as the test tells it.  Built as librecord_store.so
// in a folder of its own, so that a plug-in loaded into a test process binds
// to it instead of the real store; on Windows as record_store.dll beside the
// plug-in, where the build has no other store.
//
// Calls are recorded as text, e.g.
//   group_lookup(7,"ABC"+5)
// A fixed-width field shows its exact bytes in double quotes (\xNN for
// anything unprintable, \" and \\ escaped) with its trailing spaces counted
// after the +, so "ABC"+5 is the 8 bytes ABC and five spaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// On Windows the functions below are exported by name for the tests, and the
// operations by ordinal only.
#if defined(_WIN32) && defined(RECORDING_STORE_BUILD)
#define RECORDING_API __declspec(dllexport)
#else
#define RECORDING_API
#endif

namespace recording {

inline constexpr uint32_t kHandle = 7;

// The calls received since the last reset().
RECORDING_API const std::vector<std::string> &calls();

// Forgets the calls and restores the default answers: store_open writes
// kHandle and returns 0, both lookups return 1 (absent), group_current_id
// writes group 1, every other operation returns 0, and every ordinal exists.
RECORDING_API void reset();

// Forgets the calls, keeping the answers.
RECORDING_API void reset_calls();

// What the operation with this ordinal returns from now on.
RECORDING_API void set_result(uint32_t ordinal, int32_t result);

// What group_current_id writes from now on.
RECORDING_API void set_current_group(uint32_t group);

#ifndef _WIN32
// Makes record_store_export() return null for this ordinal.  (On Windows a
// store lacks an ordinal only in its export table.)
RECORDING_API void omit(uint32_t ordinal);
#endif

// A fixed-width field as the calls show it.
RECORDING_API std::string field(const char *bytes, size_t width);

}  // namespace recording
