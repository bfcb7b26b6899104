/*
 * Reads and sets environment variables; one set to an empty string is returned as such, not as
 * nullopt.
 */
#include "environment.h"

#include <cstdlib>

std::optional<std::string> environment_setting(const char *name) {
  const char *value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool set_environment_setting(const char *name, const std::string &value) {
  // The 1 makes setenv replace an existing value.
  return setenv(name, value.c_str(), 1) == 0;
}
