#pragma once
#include <string>

#include "core/patch/archive/ZipExtraction.h"

namespace launcher {

// True when the entry is to be written; a refused one is named on standard error.
bool AcceptedEntry(const EntryFilter& accept, const std::string& name);

}  // namespace launcher
