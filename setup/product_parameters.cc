/*
 * Sets the shared display name, which holds it only after this call.
 */
#include "setup/product_parameters.h"

#include "setup/allparam.h"

namespace kelvo {

void InitProductParameters() { ProductDisplayName = "Kelvo Glintframe"; }

}  // namespace kelvo
