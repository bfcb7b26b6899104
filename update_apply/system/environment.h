// The settings in the environment, in UTF-8: on Windows they are read and
// written as wide strings, as the store reads them there.
#pragma once

#include <optional>
#include <string>

// The value of name, or nothing when it is not set.
std::optional<std::string> environment_setting(const char *name);

// Sets name to value; false when the environment cannot take it.
bool set_environment_setting(const char *name, const std::string &value);
