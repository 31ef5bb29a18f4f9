#include "setup/allparam.h"

namespace kelvo {

std::string ProductDisplayName;

}  // namespace kelvo
