/*
 * Finds the payload among the resources of the running program and turns its address in memory
 * into a position in the program's file. Both functions work from the main module, so the view
 * that LocatePayload gives can be measured against the image base in PayloadFileRange.
 */
#include <windows.h>

#include "base/exception.h"
#include "base/messages.h"
#include "payload/payload.h"

namespace kelvo {

PayloadView LocatePayload() {
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC resource = ::FindResourceW(module, kPayloadResourceNameW, kPayloadResourceTypeW);
  HGLOBAL loaded = resource ? ::LoadResource(module, resource) : nullptr;
  if (!loaded) throw Exception(FormatText(kResourceNotFound, {kPayloadResourceName}));
  return {::LockResource(loaded), ::SizeofResource(module, resource)};
}

PayloadInFile PayloadFileRange(const PayloadView& payload, const std::string& program_path) {
  auto* base = reinterpret_cast<const unsigned char*>(::GetModuleHandleW(nullptr));
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  uintptr_t rva = static_cast<uintptr_t>(static_cast<const unsigned char*>(payload.data) - base);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    uintptr_t start = section->VirtualAddress;
    // The payload must lie whole in the bytes the section has in the file. With VirtualAddress
    // 0x5000, PointerToRawData 0x3000 and an rva of 0x5100, the offset is 0x3100.
    if (rva >= start && rva - start + payload.size <= section->SizeOfRawData)
      return {program_path, static_cast<int64_t>(section->PointerToRawData + (rva - start)),
              static_cast<int64_t>(payload.size)};
  }
  return {program_path, -1, static_cast<int64_t>(payload.size)};
}

}  // namespace kelvo
