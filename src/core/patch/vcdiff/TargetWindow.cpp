#include "core/patch/vcdiff/TargetWindow.h"

#include "core/trace/CallTrace.h"

namespace launcher::vcdiff {

void TargetWindow::Reset(std::size_t capacity) {
    TRACE_FUNCTION();
    if (capacity > allocated_) {
        buffer_.reset();  // the old buffer goes before the new one comes
        buffer_.reset(new char[capacity]);
        allocated_ = capacity;
    }
    capacity_ = capacity;
    size_ = 0;
}

}  // namespace launcher::vcdiff
