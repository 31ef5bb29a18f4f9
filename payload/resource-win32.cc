#include <windows.h>

#include "base/exception.h"
#include "base/messages.h"
#include "payload/payload.h"

namespace kelvo {

PayloadView LocatePayload() {
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC resource = ::FindResourceW(module, kPayloadResourceNameW, kPayloadResourceTypeW);
  HGLOBAL loaded = resource ? ::LoadResource(module, resource) : nullptr;
  if (!loaded) throw EResNotFound(FormatText(kResourceNotFound, {kPayloadResourceName}));
  return {::LockResource(loaded), ::SizeofResource(module, resource)};
}

}  // namespace kelvo
