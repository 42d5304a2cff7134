#include "app/window/WarmUp.h"

#if LAUNCHER_WITH_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace launcher {

WarmUp::WarmUp(std::vector<std::function<void()>> jobs)
    : thread_([jobs = std::move(jobs)] {
          for (const auto& job : jobs) job();
      }) {}

WarmUp::~WarmUp() {
    if (thread_.joinable()) thread_.join();
}

void ReadFontConfiguration() {
#if LAUNCHER_WITH_FONTCONFIG
    // The library makes its one configuration thread-safely: whoever asks
    // second, Qt or this, takes the one the first made.
    FcInit();
#endif
}

}  // namespace launcher
