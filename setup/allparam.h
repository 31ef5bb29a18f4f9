// allparam: the product's shared parameter texts.
#pragma once

#include <string>

namespace kelvo {

// The product's name as the user reads it; assigned by
// InitProductParameters before any window exists, read-only afterwards.
extern std::string ProductDisplayName;

}  // namespace kelvo
