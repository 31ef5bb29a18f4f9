// Whether the current user may install without asking. Windows only.
#pragma once

namespace kelvo {

// True when the current security context holds S-1-5-32-544, the local
// Administrators group (a deny-only membership counts too).
bool IsAdministrator();

}  // namespace kelvo
