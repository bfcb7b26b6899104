#include "entry_point.h"

#include <string>
#include <vector>

#include "standard_streams.h"
#include "wide_paths_windows.h"

// The arguments come as Windows keeps them, wide; the program takes them as
// UTF-8, as it keeps all text.
int wmain(int argc, wchar_t **argv) {
  use_binary_standard_streams();
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; i++) arguments.push_back(utf8_from_wide(argv[i]));
  std::vector<char *> pointers;
  for (std::string &argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return update_apply_main(argc, pointers.data());
}
