/*
 * Maps handles to open sessions through a fixed array of atomic slots, which own their sessions
 * from add_session until remove_session. Lookups take no lock: they load one slot and compare the
 * whole handle. Adding and removing leave the locking to the caller, who must hold
 * session_table_lock().
 */
#include "session_table.h"

#include <atomic>

#include "record_store_host.h"

namespace record_store {
namespace {

constexpr uint32_t kSlotBits = 4;
// slot_of masks with kMaxSessions - 1, which works only while the table size is exactly this power
// of two.
static_assert(kMaxSessions == 1 << kSlotBits);

// No destructors run on these at exit: a session still open then is left
// for the operating system to end, and so stores nothing.
std::atomic<Session *> slots[kMaxSessions];
uint32_t serial;

uint32_t slot_of(uint32_t handle) { return handle & (kMaxSessions - 1); }

}  // namespace

Session *find_session(uint32_t handle) {
  Session *session = slots[slot_of(handle)].load(std::memory_order_acquire);
  return session != nullptr && session->handle == handle && handle != 0
             ? session
             : nullptr;
}

Session *writable_session(uint32_t handle, int32_t &refusal) {
  Session *session = find_session(handle);
  if (session == nullptr)
    refusal = RECORD_STORE_BAD_HANDLE;
  else if (session->reader)
    refusal = RECORD_STORE_READ_ONLY;
  else if (session->failed)
    refusal = RECORD_STORE_FAILED;
  else
    return session;
  return nullptr;
}

bool add_session(std::unique_ptr<Session> &session) {
  for (uint32_t slot = 0; slot < kMaxSessions; slot++) {
    if (slots[slot].load(std::memory_order_relaxed) != nullptr) continue;
    // The serial has 28 bits and goes back to 1 after 268435455. Skipping 0 keeps slot 0 from
    // producing handle 0.
    serial = serial + 1 < (1u << (32 - kSlotBits)) ? serial + 1 : 1;
    // Serial 3 in slot 5 gives 3 * 16 + 5 = 53.
    session->handle = serial << kSlotBits | slot;
    // The handle must be set before this release store, so that a thread whose acquire load finds
    // the session also sees its handle.
    slots[slot].store(session.release(), std::memory_order_release);
    return true;
  }
  return false;
}

std::unique_ptr<Session> remove_session(uint32_t handle) {
  Session *session = find_session(handle);
  if (session != nullptr)
    slots[slot_of(handle)].store(nullptr, std::memory_order_release);
  // An unknown or already closed handle yields an empty pointer.
  return std::unique_ptr<Session>(session);
}

bool has_session_on(const std::string &identity) {
  std::lock_guard<std::mutex> lock(session_table_lock());
  for (const std::atomic<Session *> &slot : slots) {
    Session *session = slot.load(std::memory_order_relaxed);
    if (session != nullptr && !session->reader &&
        session->identity == identity)
      return true;
  }
  return false;
}

std::mutex &session_table_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace record_store
