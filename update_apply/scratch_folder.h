// Where update-apply keeps its private files: $TMPDIR, else /tmp.
#pragma once

#include <string>

std::string scratch_folder();
