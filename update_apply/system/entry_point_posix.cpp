#include "entry_point.h"

#include "stop_requests.h"

#if defined(__linux__)
// A stopping signal that comes this early waits for the handlers: this runs
// before the initialisers of every library, once the program is loaded.
namespace {
void hold_at_start() { hold_stop_requests(); }
__attribute__((section(".preinit_array"), used)) void (*const hold_at_load)() =
    hold_at_start;
}  // namespace
#endif

int main(int argc, char **argv) {
  hold_stop_requests();
  return update_apply_main(argc, argv);
}
