// Calls the store must refuse: a handle that is not open, a call out of
// order, a group that does not exist, a null pointer.  Each refusal is a
// non-zero result, and changes nothing.
#include <gtest/gtest.h>

#include <functional>

#include "store_test_support.h"

namespace store_test {
namespace {

// Builds a table of calls paired with the results expected of them, and runs each one against a
// store that already holds a group and an item. A case never holds a handle itself: it is a
// function that takes a Handles, so the list can be built first and handed a new session and
// reader for each run. The main test then compares the store's contents before and after, both
// inside the session and once it is closed. The three smaller tests cover reused handles, a failed
// open and the calls that lie outside the operations table.
struct Handles {
  uint32_t open;    // a session that has made no group current yet
  uint32_t closed;  // a session closed before this one opened
  uint32_t reader;
  uint32_t group;   // a group the store holds, with item 1
};

using Call = std::function<int32_t(const Handles &)>;

// The call runs any set-up steps itself and returns only the result of the refused step, which
// must equal expected exactly; merely being non-zero is not enough. what is the label printed when
// a check fails.
struct Refusal {
  const char *what;
  Call call;
  int32_t expected;
};

// These live as long as the program, so the pointers the cases take from data() stay valid
// whenever a case runs. kCode is the code of the group the main test stores beforehand, which is
// why saving it again gives kExists.
const std::string kCode = code("OLD"), kText = text("T");
const int32_t kValues[3] = {1, 2, 3};

// Every operation but store_open, called well on the given handle.
const std::pair<const char *, std::function<int32_t(uint32_t, uint32_t)>>
    kOperations[] = {
        {"store_close", [](uint32_t h, uint32_t) { return store().store_close(h); }},
        {"group_new", [](uint32_t h, uint32_t) { return store().group_new(h); }},
        {"group_lookup",
         [](uint32_t h, uint32_t) { return store().group_lookup(h, kCode.data()); }},
        {"group_save", [](uint32_t h, uint32_t) { return store().group_save(h); }},
        {"group_current_id",
         [](uint32_t h, uint32_t) {
           uint32_t id;
           return store().group_current_id(h, &id);
         }},
        {"group_set_code",
         [](uint32_t h, uint32_t) { return store().group_set_code(h, kCode.data()); }},
        {"group_set_text",
         [](uint32_t h, uint32_t) { return store().group_set_text(h, kText.data()); }},
        {"item_set_group",
         [](uint32_t h, uint32_t g) { return store().item_set_group(h, g); }},
        {"item_save", [](uint32_t h, uint32_t) { return store().item_save(h); }},
        {"item_set_text",
         [](uint32_t h, uint32_t) { return store().item_set_text(h, kText.data()); }},
        {"item_set_value",
         [](uint32_t h, uint32_t) { return store().item_set_value(h, 6, kValues); }},
        {"item_lookup",
         [](uint32_t h, uint32_t g) { return store().item_lookup(h, g, 2); }},
        {"item_set_number",
         [](uint32_t h, uint32_t) { return store().item_set_number(h, 2); }},
};

// Calls `before` and then `refused`, whose result is the case's.
Call after(Call before, Call refused) {
  // Both calls are captured by value, so the result can outlive the arguments. The result of
  // before is dropped: a set-up step that fails shows up only if it changes what refused returns.
  // Nesting gives longer sequences: after(after(a, b), c) runs a, b, c and returns c's result.
  return [before, refused](const Handles &h) {
    before(h);
    return refused(h);
  };
}

// Leaves the session with a group begun but with neither code nor text, the state from which the
// incomplete saves start.
Call begin_group = [](const Handles &h) { return store().group_new(h.open); };
Call begin_item = [](const Handles &h) {
  return store().item_set_group(h.open, h.group);
};
// Uses number 2 because the group already holds item 1; with 1, a save could be refused for the
// duplicate instead of for the missing value. begin_item must be defined above this line, since it
// is copied here during start-up and globals in one source file are initialised in order.
Call begin_item_with_text = after(begin_item, [](const Handles &h) {
  store().item_set_number(h.open, 2);
  return store().item_set_text(h.open, kText.data());
});

std::vector<Refusal> refusals() {
  constexpr int32_t kBadHandle = RECORD_STORE_BAD_HANDLE,
                    kOrder = RECORD_STORE_OUT_OF_ORDER,
                    kNoGroup = RECORD_STORE_NO_GROUP,
                    kArgument = RECORD_STORE_BAD_ARGUMENT,
                    kExists = RECORD_STORE_EXISTS,
                    kReadOnly = RECORD_STORE_READ_ONLY;
  // The loop below makes five cases for an operation, three unknown handles, one closed and one
  // reader, except that store_close has no reader case. With 13 operations that is 13 * 5 - 1 = 64
  // cases. None of them begins a group or item first, so they also fix the precedence: group_save
  // on a bad or read-only handle reports the handle, not kOrder.
  std::vector<Refusal> cases;
  for (const auto &[name, operation] : kOperations) {
    // A lambda cannot capture a structured binding before C++20, so the operation is copied into
    // an ordinary variable first.
    auto op = operation;
    // Zero matters most here, as it is the value a failed store_open leaves in the caller's
    // handle.
    for (uint32_t unknown : {0u, 12345u, 0xFFFFFFFFu})
      cases.push_back({name, [op, unknown](const Handles &h) {
                         return op(unknown, h.group);
                       }, kBadHandle});
    // This handle was valid once, and a newer session is open by the time the case runs, so the
    // store must tell the two apart.
    cases.push_back({name, [op](const Handles &h) { return op(h.closed, h.group); },
                     kBadHandle});
    // Closing is the one operation in the table that a reader allows; the main test relies on it
    // to close its own reader with result 0.
    if (std::string(name) != "store_close")
      cases.push_back({name, [op](const Handles &h) { return op(h.reader, h.group); },
                       kReadOnly});
  }
  // Turns a store function that takes only a handle into a case on the open session. The function
  // is copied when the list is built, while the handle is read when the case runs.
  auto open = [](auto fn) { return [fn](const Handles &h) { return fn(h.open); }; };
  std::vector<Refusal> more = {
      {"store_open without a place for the handle",
       [](const Handles &) { return store().store_open(nullptr); }, kArgument},
      {"group_save with nothing begun", open(store().group_save), kOrder},
      {"item_save with nothing begun", open(store().item_save), kOrder},
      {"group_set_code with nothing begun",
       [](const Handles &h) { return store().group_set_code(h.open, kCode.data()); },
       kOrder},
      {"group_set_text with nothing begun",
       [](const Handles &h) { return store().group_set_text(h.open, kText.data()); },
       kOrder},
      {"item_set_number with nothing begun",
       [](const Handles &h) { return store().item_set_number(h.open, 2); }, kOrder},
      {"item_set_text with nothing begun",
       [](const Handles &h) { return store().item_set_text(h.open, kText.data()); },
       kOrder},
      {"item_set_value with nothing begun",
       [](const Handles &h) { return store().item_set_value(h.open, 6, kValues); },
       kOrder},
      {"item_set_number in a group being begun",
       after(begin_group, [](const Handles &h) { return store().item_set_number(h.open, 2); }),
       kOrder},
      {"group_save without a text",
       after(after(begin_group, [](const Handles &h) {
               // The temporary string lasts until the end of this statement, which covers the
               // call. NEW is a code the store does not hold, so the missing text is the only
               // thing wrong with the save.
               return store().group_set_code(h.open, code("NEW").data());
             }), open(store().group_save)),
       kOrder},
      {"group_save without a code",
       after(after(begin_group, [](const Handles &h) {
               return store().group_set_text(h.open, kText.data());
             }), open(store().group_save)),
       kOrder},
      {"item_save without a value", after(begin_item_with_text, open(store().item_save)),
       kOrder},
      {"item_save without a number",
       after(after(begin_item, [](const Handles &h) {
               // Number 2 or any other is left out on purpose, while the text and value are
               // supplied, so that the save fails for the number alone.
               store().item_set_text(h.open, kText.data());
               return store().item_set_value(h.open, 1, kValues);
             }), open(store().item_save)),
       kOrder},
      {"item_set_group of a group that does not exist",
       [](const Handles &h) { return store().item_set_group(h.open, h.group + 1); },
       kNoGroup},
      {"item_set_group of group 0",
       [](const Handles &h) { return store().item_set_group(h.open, 0); }, kNoGroup},
      {"item_lookup in a group that does not exist",
       [](const Handles &h) { return store().item_lookup(h.open, h.group + 1, 1); },
       kNoGroup},
      {"an item for a missing group, saved",
       after(after([](const Handles &h) { return store().item_set_group(h.open, 999); },
                   [](const Handles &h) {
                     // The refused item_set_group began no item, so these setters have nothing to
                     // fill. The save therefore reports kOrder; the earlier kNoGroup is not
                     // remembered.
                     store().item_set_number(h.open, 1);
                     store().item_set_text(h.open, kText.data());
                     return store().item_set_value(h.open, 1, kValues);
                   }),
             open(store().item_save)),
       kOrder},
      {"group_current_id with no current group",
       [](const Handles &h) {
         // 77 is a marker that shows whether the refused call wrote to id. If it did, the case
         // returns 0, which no case expects, and so fails.
         uint32_t id = 77;
         int32_t result = store().group_current_id(h.open, &id);
         return id == 77 ? result : 0;
       },
       kNoGroup},
      {"group_current_id without a place for the id",
       [](const Handles &h) { return store().group_current_id(h.open, nullptr); },
       kArgument},
      {"group_lookup of a null code",
       [](const Handles &h) { return store().group_lookup(h.open, nullptr); }, kArgument},
      {"group_set_code of a null code",
       after(begin_group, [](const Handles &h) { return store().group_set_code(h.open, nullptr); }),
       kArgument},
      {"group_set_text of a null text",
       after(begin_group, [](const Handles &h) { return store().group_set_text(h.open, nullptr); }),
       kArgument},
      {"item_set_text of a null text",
       after(begin_item, [](const Handles &h) { return store().item_set_text(h.open, nullptr); }),
       kArgument},
      {"item_set_value of null values for type 6",
       after(begin_item, [](const Handles &h) { return store().item_set_value(h.open, 6, nullptr); }),
       kArgument},
      {"item_set_value of null values for type 3",
       after(begin_item, [](const Handles &h) { return store().item_set_value(h.open, 3, nullptr); }),
       kArgument},
      {"group_save of a code the store holds",
       after(after(begin_group, [](const Handles &h) {
               // The code is already taken, but the refusal is expected from the save, once both
               // code and text have been set.
               store().group_set_code(h.open, kCode.data());
               return store().group_set_text(h.open, kText.data());
             }), open(store().group_save)),
       kExists},
      {"item_save of a number the group holds",
       after(after(begin_item, [](const Handles &h) {
               // Number 1 is the item the main test added to this group beforehand. The item is
               // otherwise complete, so the duplicate number is what the save refuses.
               store().item_set_number(h.open, 1);
               store().item_set_text(h.open, kText.data());
               return store().item_set_value(h.open, 1, kValues);
             }), open(store().item_save)),
       kExists},
  };
  // 0 and 7 are the nearest values outside the range; the negative ones catch a check that tests
  // only the upper bound. type is captured by value because the cases run after the loop has
  // ended.
  for (int32_t type : {0, 7, -1, INT32_MIN})
    more.push_back({"item_set_value of a type outside 1 to 6",
                    after(begin_item, [type](const Handles &h) {
                      return store().item_set_value(h.open, type, kValues);
                    }),
                    kArgument});
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

class Refusals : public StoreTest {};

TEST_F(Refusals, EachIsANonZeroResultAndChangesNothing) {
  uint32_t group, closed;
  {
    // The session must end with this block: that turns its handle into the closed one and lets the
    // contents be read from the store afterwards as the baseline.
    Session session;
    group = session.add_group("OLD");
    session.add_item(group, 1);
    closed = session.handle();
  }
  const Contents before = read_store(path_);

  for (const Refusal &refusal : refusals()) {
    // The order is open, closed, reader, group. The two zeros are filled in below with handles
    // opened for this case alone, so a group or item left half begun cannot affect the next case.
    Handles handles{0, closed, 0, group};
    ASSERT_EQ(record_store_open_reader(path_.c_str(), &handles.reader), 0);
    {
      Session session;
      handles.open = session.handle();
      EXPECT_EQ(refusal.call(handles), refusal.expected) << refusal.what;
      // Reads through the same session, so a change that was made but not yet stored would show
      // here as well.
      EXPECT_EQ(contents_of(session.handle()), before) << refusal.what;
      // The session goes on as if the call had not been made.
      uint32_t current = 0;
      // OLD is already stored, so adding it must give back the existing id rather than make a
      // second group. This works even after a case that left something begun.
      EXPECT_EQ(session.add_group("OLD"), group) << refusal.what;
      EXPECT_EQ(store().group_current_id(session.handle(), &current), 0);
      EXPECT_EQ(record_store_discard(session.handle()), 0);
    }
    EXPECT_EQ(store().store_close(handles.reader), 0) << refusal.what;
    // Read after both the session and the reader are closed, this checks what was really kept in
    // the store, where the earlier comparison saw only the session's view.
    EXPECT_EQ(read_store(path_), before) << refusal.what;
  }
}

TEST_F(Refusals, AHandleIsRefusedOnceClosed) {
  Session first;
  uint32_t handle = first.handle();
  EXPECT_EQ(first.close(), 0);
  EXPECT_EQ(store().store_close(handle), RECORD_STORE_BAD_HANDLE);
  // A later session in the same place of the store's table has a handle
  // of its own.
  Session second;
  EXPECT_NE(second.handle(), handle);
  // The old number must stay refused while the second session is open, and the next line shows
  // that the new handle does work.
  EXPECT_EQ(store().group_new(handle), RECORD_STORE_BAD_HANDLE);
  EXPECT_EQ(store().group_new(second.handle()), 0);
}

TEST_F(Refusals, AFailedOpenWritesNoHandle) {
  ScopedEnv nowhere("RECORD_STORE", missing_store(dir_));
  // Starts non-zero so that the 0 checked below can only have come from store_open, which clears
  // the caller's handle when it fails.
  uint32_t handle = 123;
  EXPECT_NE(store().store_open(&handle), 0);
  EXPECT_EQ(handle, 0u);
  // What the plug-in then calls with it is refused.
  EXPECT_EQ(store().group_lookup(handle, kCode.data()), RECORD_STORE_BAD_HANDLE);
  EXPECT_EQ(store().store_close(handle), RECORD_STORE_BAD_HANDLE);
}

TEST_F(Refusals, DiscardAndCountCheckTheirHandles) {
  int64_t groups, items;
  // No session has been opened in this test yet, so 5 names nothing. The visit below also passes
  // null pointers, yet the bad handle is what gets reported.
  EXPECT_EQ(record_store_count(5, &groups, &items), RECORD_STORE_BAD_HANDLE);
  EXPECT_EQ(record_store_discard(5), RECORD_STORE_BAD_HANDLE);
  EXPECT_EQ(record_store_visit(5, nullptr, nullptr, nullptr),
            RECORD_STORE_BAD_HANDLE);
  { Session session; }
  uint32_t reader;
  ASSERT_EQ(record_store_open_reader(path_.c_str(), &reader), 0);
  // Unlike store_close, discard is refused on a reader, and the reader stays open and still has to
  // be closed at the end.
  EXPECT_EQ(record_store_discard(reader), RECORD_STORE_READ_ONLY);
  EXPECT_EQ(record_store_open_reader(path_.c_str(), nullptr),
            RECORD_STORE_BAD_ARGUMENT);
  store().store_close(reader);
}

}  // namespace
}  // namespace store_test
