// The formats of update-apply dump.  A writer is a store visitor that
// turns what it is shown into text on its stream; some need to see the
// store twice (to measure columns, or to check that everything can be
// written before writing anything).
#pragma once

#include <memory>
#include <ostream>
#include <stdexcept>

#include "command_line.h"
#include "store/store_walk.h"

// What the store holds cannot be written in the chosen format; what() says
// which group or item and why.
class DumpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DumpWriter : public StoreVisitor {
 public:
  // How many walks over the store the writer needs.
  virtual int passes() const { return 1; }
  // Called before each walk, counting from 0.
  virtual void begin_pass(int pass) { (void)pass; }
  // Called after the last walk.
  virtual void finish() {}
};

std::unique_ptr<DumpWriter> make_dump_writer(DumpFormat format,
                                             CsvBytes csv_bytes,
                                             std::ostream &out);

std::unique_ptr<DumpWriter> make_table_writer(std::ostream &out);
std::unique_ptr<DumpWriter> make_csv_writer(CsvBytes bytes,
                                            std::ostream &out);
std::unique_ptr<DumpWriter> make_json_writer(std::ostream &out);
std::unique_ptr<DumpWriter> make_script_writer(std::ostream &out);
