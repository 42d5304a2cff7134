#include "core/patch/vcdiff/TargetWindow.h"

#include "core/trace/CallTrace.h"

namespace launcher::vcdiff {

void TargetWindow::Reset(std::size_t capacity) {
    TRACE_FUNCTION();
    if (capacity > allocated_ || !buffer_) {
        buffer_.reset();  // the old buffer goes before the new one comes
        // Never null, not even for an empty window: memcpy and memset of
        // zero bytes still want valid pointers.
        allocated_ = capacity > 0 ? capacity : 1;
        buffer_.reset(new char[allocated_]);
    }
    capacity_ = capacity;
    size_ = 0;
}

}  // namespace launcher::vcdiff
