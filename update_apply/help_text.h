// The texts of --help, dump --help and --version.
#pragma once

#include <string>

std::string help_text();
std::string dump_help_text();
std::string version_text();

// The line that follows a usage error.
std::string try_help_text();
