#include "thread_text.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace record_store {
namespace {

// What a thread reads whose words could not be kept.
char no_room[] =
    "the store failed, and had no memory left to keep the words of why";
// A set flag's value in its slot.
char flag_set;

void *const kNoRoom = no_room;
void *const kFlagSet = &flag_set;

// A thread's words go with it.
#ifdef _WIN32
void NTAPI drop(void *words) {
#else
void drop(void *words) {
#endif
  if (words != kNoRoom && words != kFlagSet) std::free(words);
}

// One slot of each thread's own storage.  The system's first slots take no
// memory, and when a later one cannot be had the value is lost, with no
// harm done beyond that.
bool new_slot(uintptr_t &slot) {
#ifdef _WIN32
  DWORD index = FlsAlloc(drop);
  slot = index;
  return index != FLS_OUT_OF_INDEXES;
#else
  pthread_key_t key;
  bool made = pthread_key_create(&key, drop) == 0;
  slot = static_cast<uintptr_t>(key);
  return made;
#endif
}

void free_slot(uintptr_t slot) {
#ifdef _WIN32
  FlsFree(static_cast<DWORD>(slot));  // drops every thread's value
#else
  pthread_key_delete(static_cast<pthread_key_t>(slot));
#endif
}

void *slot_value(uintptr_t slot) {
#ifdef _WIN32
  return FlsGetValue(static_cast<DWORD>(slot));
#else
  return pthread_getspecific(static_cast<pthread_key_t>(slot));
#endif
}

bool set_slot_value(uintptr_t slot, void *value) {
#ifdef _WIN32
  return FlsSetValue(static_cast<DWORD>(slot), value) != 0;
#else
  return pthread_setspecific(static_cast<pthread_key_t>(slot), value) == 0;
#endif
}

}  // namespace

ThreadText::ThreadText(std::size_t room)
    : room_(room), usable_(new_slot(slot_)) {}

ThreadText::~ThreadText() {
  if (!usable_) return;
#ifndef _WIN32
  // Once the key is gone no thread's words are dropped: this one's at least.
  drop(slot_value(slot_));
#endif
  free_slot(slot_);
}

void ThreadText::set(const char *text, const char *more, const char *yet_more,
                     const char *last) {
  if (!usable_) return;
  void *words = slot_value(slot_);
  if (words == nullptr || words == kNoRoom) {
    words = std::malloc(room_);
    if (words == nullptr || !set_slot_value(slot_, words)) {
      std::free(words);
      set_slot_value(slot_, kNoRoom);
      return;
    }
  }
  std::snprintf(static_cast<char *>(words), room_, "%s%s%s%s", text, more,
                yet_more, last);
}

void ThreadText::clear() {
  void *words = usable_ ? slot_value(slot_) : nullptr;
  if (words != nullptr && words != kNoRoom) static_cast<char *>(words)[0] = '\0';
}

const char *ThreadText::get() const {
  if (!usable_) return "";
  void *words = slot_value(slot_);
  return words != nullptr ? static_cast<const char *>(words) : "";
}

ThreadFlag::ThreadFlag() : usable_(new_slot(slot_)) {}

ThreadFlag::~ThreadFlag() {
  if (usable_) free_slot(slot_);
}

void ThreadFlag::set() {
  if (usable_) set_slot_value(slot_, kFlagSet);
}

bool ThreadFlag::take() {
  if (!usable_ || slot_value(slot_) == nullptr) return false;
  set_slot_value(slot_, nullptr);
  return true;
}

}  // namespace record_store
