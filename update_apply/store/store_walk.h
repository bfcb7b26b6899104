// One walk over everything a store session sees, through
// record_store_visit: each group in the order it was added, followed by
// its items in order of number.  The visitor's functions may throw; the
// exception stops the walk and comes out of walk_store(), never through the
// store's own code.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "record_store_host.h"

class StoreVisitor {
 public:
  virtual ~StoreVisitor() = default;
  virtual void group(const record_store_group &group) = 0;
  // item follows the group it belongs to.
  virtual void item(const record_store_item &item) = 0;
};

// The store could not be read; what() says so.
class StoreReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Another program committed while the store was read, so what was read is
// not one state of it; reading it again may succeed.
class StoreOvertaken : public StoreReadError {
 public:
  using StoreReadError::StoreReadError;
};

// Walks the session with this handle.  Throws StoreOvertaken when a commit
// overtook the walk, StoreReadError when the store reports another failure
// (with the store's reason, when last_error is given), or whatever the
// visitor threw.
void walk_store(decltype(&record_store_visit) visit, uint32_t handle,
                StoreVisitor &visitor,
                decltype(&record_store_last_error) last_error = nullptr);
