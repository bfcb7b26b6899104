// Records kept out of memory: a private file in the scratch folder,
// unlinked as soon as it is made, so nothing is left behind however the run
// ends.  Records go in at the end, each with its length, and come back
// in the order they went in or one by one at the offset append() gave.
// Nothing is made on disk until the first record arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class RecordSpool {
 public:
  explicit RecordSpool(const char *what) : what_(what) {}
  RecordSpool(const RecordSpool &) = delete;
  RecordSpool &operator=(const RecordSpool &) = delete;
  ~RecordSpool();

  bool empty() const { return end_ == 0; }
  // Throws std::runtime_error when the file cannot be made or written.
  uint64_t append(std::string_view record);
  // The record at offset; throws std::runtime_error when it cannot be read.
  void read_at(uint64_t offset, std::string &record);
  // Every record in the order they went in.
  class Reader {
   public:
    // Gives false after the last record.
    bool next(std::string &record);

   private:
    friend class RecordSpool;
    explicit Reader(RecordSpool &spool) : spool_(&spool) {}
    RecordSpool *spool_;
    uint64_t at_ = 0;
  };
  Reader reader();
  // Reads the records from first up to end into memory at once, when they
  // are few enough, for reads among them in any order.
  void keep_at_hand(uint64_t first, uint64_t end);
  // Forgets every record.
  void clear();

 private:
  void flush();
  void read_exactly(uint64_t offset, char *to, std::size_t size);
  [[noreturn]] void fail(const char *doing) const;

  const char *what_;
  int fd_ = -1;
  std::string buffer_;    // not yet written, from written_ on
  uint64_t written_ = 0;  // bytes in the file
  uint64_t end_ = 0;      // written_ plus what the buffer holds
  std::string window_;    // read back, from window_at_ on
  uint64_t window_at_ = 0;
};

// Fixed-width little helpers for what goes into a record.
void put_number(std::string &record, uint64_t value);
void put_text(std::string &record, std::string_view text);
class RecordFields {
 public:
  explicit RecordFields(std::string_view record) : rest_(record) {}
  uint64_t number();
  std::string_view text();

 private:
  std::string_view rest_;
};
