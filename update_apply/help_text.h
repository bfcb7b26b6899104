// The texts of --help, dump --help and --version.
#pragma once

#include <string>

std::string help_text();
std::string dump_help_text();
// sqlite_version: the version the store reports, "" when it cannot be asked.
std::string version_text(const std::string &sqlite_version);

// The line that follows a usage error.
std::string try_help_text();
