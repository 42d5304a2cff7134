/*
 * Zeroes both address tables and restarts the near slots at 0.
 */
#include "core/patch/vcdiff/AddressCache.h"

#include "core/trace/CallTrace.h"

namespace launcher::vcdiff {

void AddressCache::Reset() {
    TRACE_FUNCTION();
    near_.fill(0);
    nextSlot_ = 0;
    same_.fill(0);
}

}  // namespace launcher::vcdiff
