#include "core/status/ProgressText.h"

#include "core/locale/Localizer.h"
#include "core/trace/CallTrace.h"

namespace launcher {

int Percent(std::int64_t done, std::int64_t total) { return total == 0 ? 0 : static_cast<int>(done * 100 / total); }

std::string SizeText(std::uint64_t doneBytes, std::uint64_t totalBytes) {
    TRACE_FUNCTION();
    const std::string unit = getL("MegaByte");
    return " " + std::to_string(doneBytes >> 20) + unit + "/" + std::to_string(totalBytes >> 20) + unit;
}

}  // namespace launcher
