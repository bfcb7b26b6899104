/* A plug-in that lacks update_close, for the host's check of entry points. */
#include <stdint.h>

__attribute__((visibility("default"))) int32_t update_open(int32_t context) {
  (void)context;
  return 1;
}

__attribute__((visibility("default"))) int32_t update_run(const char *line) {
  (void)line;
  return 1;
}
