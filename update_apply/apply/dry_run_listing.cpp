/*
 * Walks a store session twice through visitors and prints the difference. The first walk fills two
 * sorted vectors with group ids and packed item keys; the second looks each visited record up in
 * them by binary search and writes a line for those not found. The picture must therefore be taken
 * before the script lines run, and the listing made before the rollback.
 */
#include "dry_run_listing.h"

#include <algorithm>
#include <string>

#include "store/store_walk.h"
#include "store/stored_record.h"
#include "text_bytes.h"

namespace {

uint64_t item_key(uint32_t group, int32_t number) {
  // The inner cast keeps a negative number from sign-extending over the group's half: group 2,
  // number -1 gives 0x00000002FFFFFFFF.
  return (static_cast<uint64_t>(group) << 32) | static_cast<uint32_t>(number);
}


class PictureTaker : public StoreVisitor {
 public:
  PictureTaker(std::vector<uint32_t> &groups, std::vector<uint64_t> &items)
      : groups_(groups), items_(items) {}
  void group(const record_store_group &group) override {
    groups_.push_back(group.id);
  }
  void item(const record_store_item &item) override {
    items_.push_back(item_key(item.group, item.number));
  }

 private:
  std::vector<uint32_t> &groups_;
  std::vector<uint64_t> &items_;
};

class AdditionLister : public StoreVisitor {
 public:
  AdditionLister(const RecordsPresent &before, std::ostream &out)
      : before_(before), out_(out) {}

  void group(const record_store_group &record) override {
    GroupView group = view_of(record);
    // Set for known groups too, since a new item may belong to one; item() relies on its group
    // having been visited just before.
    code_ = quoted(group.code);
    if (!before_.has_group(group.id))
      out_ << "would add group " << code_ << ' ' << quoted(group.text) << '\n';
  }

  void item(const record_store_item &record) override {
    if (before_.has_item(record.group, record.number)) return;
    ItemView item = view_of(record);
    out_ << "would add item " << code_ << ' ' << item.number << ' '
         << quoted(item.text) << " type " << item.type;
    if (item.value_count > 0) out_ << ' ' << format_values(item, " ");
    out_ << '\n';
  }

 private:
  const RecordsPresent &before_;
  std::ostream &out_;
  std::string code_;
};

}  // namespace

void RecordsPresent::take(decltype(&record_store_visit) visit, uint32_t handle) {
  groups_.clear();
  items_.clear();
  PictureTaker taker(groups_, items_);
  walk_store(visit, handle, taker);
  // The lookups use binary_search, which needs sorted vectors; if the walk throws, they stay
  // partly filled and unsorted.
  std::sort(groups_.begin(), groups_.end());
  std::sort(items_.begin(), items_.end());
}

bool RecordsPresent::has_group(uint32_t id) const {
  return std::binary_search(groups_.begin(), groups_.end(), id);
}

bool RecordsPresent::has_item(uint32_t group, int32_t number) const {
  return std::binary_search(items_.begin(), items_.end(),
                            item_key(group, number));
}

void list_additions(decltype(&record_store_visit) visit, uint32_t handle,
                    const RecordsPresent &before, std::ostream &out) {
  AdditionLister lister(before, out);
  walk_store(visit, handle, lister);
}
