// Items: lookup, and set_group, set_number, set_text, set_value, save.
#include <cstring>

#include "found_records.h"
#include "operations.h"
#include "record_store_host.h"
#include "session_table.h"
#include "tracer.h"

namespace record_store {
namespace {

// Notes that the group has no item with this number, so that saving it
// needs no check.
int32_t remember_absent_item(Session &session, uint32_t group,
                             int32_t number) {
  session.missing_known = true;
  session.missing_group = group;
  session.missing_number = number;
  return RECORD_STORE_ABSENT;
}

// Shows the saved item to the host that asked to see each.
void report_saved(uint32_t handle, const ItemDraft &draft) {
  if (saved_item_tracer.fn == nullptr) return;
  saved_item_tracer.fn(saved_item_tracer.context, handle, &draft);
}

// A set on the begun item: fill(ItemDraft &) when there is one, which
// answers the result.
template <typename Fill>
int32_t set_item_field(uint32_t handle, Fill fill) {
  return on_writable_session(handle, [&](Session &session) -> int32_t {
    if (session.begun != Begun::item) return RECORD_STORE_OUT_OF_ORDER;
    return fill(session.item);
  });
}

}  // namespace

int32_t item_lookup(uint32_t handle, uint32_t group, int32_t number) {
  return on_writable_session(handle, [&](Session &session) -> int32_t {
    session.begun = Begun::nothing;

    // In a group this session added, a number above all it gave cannot be
    // there: the common case of loading a script into a fresh store.
    const AddedGroup *added = added_group(session, group);
    if (added != nullptr && added->lacks(number))
      return remember_absent_item(session, group, number);
    int32_t known = confirm_group(session, group);
    if (known != RECORD_STORE_OK) return known;

    bool present = false;
    int rc = added != nullptr
                 ? session.engine->has_added_item(group, number, present)
                 : session.engine->has_item(group, number, present);
    if (rc != kDone) return fail_session(session, rc);
    if (!present) return remember_absent_item(session, group, number);
    if (found_records_wanted())
      if (int read = report_found_item(session, handle, group, number))
        return fail_session(session, read);
    return RECORD_STORE_OK;
  });
}

int32_t item_set_group(uint32_t handle, uint32_t group) {
  return on_writable_session(handle, [&](Session &session) -> int32_t {
    session.begun = Begun::nothing;
    int32_t known = confirm_group(session, group);
    if (known != RECORD_STORE_OK) return known;
    session.begun = Begun::item;
    ItemDraft &item = session.item;
    item.group = group;
    item.has_number = item.has_text = item.has_value = false;
    return RECORD_STORE_OK;
  });
}

int32_t item_set_number(uint32_t handle, int32_t number) {
  return set_item_field(handle, [&](ItemDraft &item) -> int32_t {
    item.number = number;
    item.has_number = true;
    return RECORD_STORE_OK;
  });
}

int32_t item_set_text(uint32_t handle, const char *text) {
  return set_item_field(handle, [&](ItemDraft &item) -> int32_t {
    if (text == nullptr) return RECORD_STORE_BAD_ARGUMENT;
    std::memcpy(item.text, text, RECORD_STORE_TEXT_WIDTH);
    item.has_text = true;
    return RECORD_STORE_OK;
  });
}

int32_t item_set_value(uint32_t handle, int32_t type, const int32_t *values) {
  return set_item_field(handle, [&](ItemDraft &item) -> int32_t {
    int kept = record_store_value_fields(type);
    if (kept < 0 || (kept > 0 && values == nullptr))
      return RECORD_STORE_BAD_ARGUMENT;
    item.type = type;
    for (int slot = 0; slot < RECORD_STORE_VALUE_COUNT; slot++)
      item.values[slot] = slot < kept ? values[slot] : 0;
    item.has_value = true;
    return RECORD_STORE_OK;
  });
}

int32_t item_save(uint32_t handle) {
  return on_writable_session(handle, [handle](Session &session) -> int32_t {
    const ItemDraft &item = session.item;
    if (session.begun != Begun::item || !item.has_number || !item.has_text ||
        !item.has_value)
      return RECORD_STORE_OUT_OF_ORDER;
    session.begun = Begun::nothing;

    AddedGroup *added = added_group(session, item.group);
    bool known_missing =
        (session.missing_known && session.missing_group == item.group &&
         session.missing_number == item.number) ||
        (added != nullptr && added->lacks(item.number));
    session.missing_known = false;

    // Anything not known to be missing may be there already: the engine
    // checks.
    int rc = known_missing ? session.engine->add_missing_item(item)
                           : session.engine->insert_item(item);
    if (rc == kDuplicate) return RECORD_STORE_EXISTS;
    if (rc != kDone) return fail_session(session, rc);
    if (added != nullptr) added->note_number(item.number);
    session.items_added++;
    report_saved(handle, item);
    return RECORD_STORE_OK;
  });
}

}  // namespace record_store
