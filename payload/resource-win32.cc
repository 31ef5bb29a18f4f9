#include <windows.h>

#include "base/exception.h"
#include "base/messages.h"
#include "payload/payload.h"

namespace kelvo {

PayloadView LocatePayload() {
  HMODULE module = ::GetModuleHandleA(nullptr);
  HRSRC resource = ::FindResourceA(module, kPayloadResourceName, kPayloadResourceType);
  HGLOBAL loaded = resource ? ::LoadResource(module, resource) : nullptr;
  if (!loaded) throw EResNotFound(FormatText(kResourceNotFound, {kPayloadResourceName}));
  return {::LockResource(loaded), ::SizeofResource(module, resource)};
}

void SavePayloadContainer(const std::string& container_path) {
  WritePayloadContainer(LocatePayload(), container_path);
}

}  // namespace kelvo
