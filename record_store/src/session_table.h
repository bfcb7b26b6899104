// The open sessions of this process and the handles that name them.
//
// A handle is a slot number in its low bits and a serial number above them,
// counting every open in the process, so a closed handle is never taken for
// a later session in the same slot.  0 is never a handle.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "session.h"

namespace record_store {

constexpr int kMaxSessions = 16;

// The open session with this handle, or null.
Session *find_session(uint32_t handle);

// The session with this handle when it may change the store; otherwise null,
// with refusal set to the result the operation returns.
Session *writable_session(uint32_t handle, int32_t &refusal);

// The prologue of every operation that changes the store: body(Session &)
// on the session with this handle when it may, the refusal otherwise.
template <typename Body>
int32_t on_writable_session(uint32_t handle, Body body) {
  int32_t refusal;
  Session *session = writable_session(handle, refusal);
  return session == nullptr ? refusal : body(*session);
}

// Takes the session into a free slot and gives it its handle.  False when
// every slot is taken; the session is then left to the caller.
bool add_session(std::unique_ptr<Session> &session);

// Takes the session out of its slot; the caller ends it.
std::unique_ptr<Session> remove_session(uint32_t handle);

// Held while sessions are opened and closed, which may happen on several
// threads; the operations of an open session do not take it.
std::mutex &session_table_lock();

}  // namespace record_store
