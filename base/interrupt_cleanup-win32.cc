#include "base/interrupt_cleanup.h"

namespace kelvo {

RemovedOnInterrupt::RemovedOnInterrupt(const std::string&) {}
RemovedOnInterrupt::~RemovedOnInterrupt() = default;

}  // namespace kelvo
