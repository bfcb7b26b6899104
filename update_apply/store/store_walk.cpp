/*
 * Carries a visitor's exceptions past the store's code. The callbacks catch whatever the visitor
 * throws, park it in the Walk and ask the store to stop; once the visit has returned,
 * check_visit() throws it again or turns the result into an exception.
 */
#include "store_walk.h"

#include <exception>
#include <string>

namespace {

// Lives on the stack of walk_store() for one visit, and reaches the callbacks as their context.
struct Walk {
  StoreVisitor &visitor;
  std::exception_ptr thrown;
};

// What the callbacks return to stop the walk after an exception.
constexpr int kStopped = 1;

int on_group(void *context, const record_store_group *group) {
  auto *walk = static_cast<Walk *>(context);
  try {
    walk->visitor.group(*group);
    return 0;
  } catch (...) {
    // Nothing may escape from here, since the caller is the store's own code.
    walk->thrown = std::current_exception();
    return kStopped;
  }
}

int on_item(void *context, const record_store_item *item) {
  auto *walk = static_cast<Walk *>(context);
  try {
    walk->visitor.item(*item);
    return 0;
  } catch (...) {
    walk->thrown = std::current_exception();
    return kStopped;
  }
}

// Throws what the visitor threw, or what the result of a visit says.
void check_visit(const Walk &walk, int32_t result, const char *function,
                 decltype(&record_store_last_error) last_error) {
  // The visitor's exception goes first: the result of a visit it stopped only reflects that stop,
  // not a failure of the store.
  if (walk.thrown) std::rethrow_exception(walk.thrown);
  if (result == 0) return;
  const char *why = last_error != nullptr ? last_error() : nullptr;
  // Told apart from other failures so that read_one_state() can try again.
  if (result == RECORD_STORE_OVERTAKEN)
    throw StoreOvertaken(why != nullptr && *why != '\0'
                             ? why
                             : "another program committed a session while "
                               "the store was being read");
  throw StoreReadError("the store could not be read (" + std::string(function) +
                       " returned " + std::to_string(result) + ")" +
                       (why != nullptr && *why != '\0' ? std::string(": ") + why
                                                       : std::string()));
}

}  // namespace

void walk_store(decltype(&record_store_visit) visit, uint32_t handle,
                StoreVisitor &visitor,
                decltype(&record_store_last_error) last_error) {
  Walk walk{visitor, nullptr};
  check_visit(walk, visit(handle, on_group, on_item, &walk),
              "record_store_visit", last_error);
}
