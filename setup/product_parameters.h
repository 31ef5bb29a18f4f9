// The product parameter unit: assigns the product's shared parameter texts.
#pragma once

namespace kelvo {

// ProductDisplayName := "Kelvo Glintframe".
void InitProductParameters();

}  // namespace kelvo
