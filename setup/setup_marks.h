// The setup program's own marks: resources that its build gives it and no
// other program's, by which kelvo-pack wrap tells the setup program (its
// stub, or one made by wrap) from another program given as the stub. The
// button pictures of the smallest scale, with the ids that setup.rc and
// the pictures.rc of res/make_pictures.py give them.
#pragma once

#include <cstdint>

#include "setup/resource_ids.h"

namespace kelvo {

struct ResourceMark {
  uint16_t type;  // a numbered type
  uint16_t id;
};

inline constexpr uint16_t kRcDataResourceType = 10;  // RT_RCDATA

inline constexpr ResourceMark kSetupProgramMarks[] = {
    {kRcDataResourceType, KELVO_IDB_INSTALL},
    {kRcDataResourceType, KELVO_IDB_CANCEL},
    {kRcDataResourceType, KELVO_IDB_COPY},
};

}  // namespace kelvo
