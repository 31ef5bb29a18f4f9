// Feeds arbitrary bytes to verify's reading of a signature beyond its
// digest: SignedData, certificates, timestamps and the chain built from
// them, with the certificates it carries as the only roots so that chains
// are built and judged.
#include <cstdint>
#include <string>

#include "tools/pack/signed_data.h"
#include "tools/pack/trust.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string der(reinterpret_cast<const char*>(data), size);
  kelvo::TrustAnchors anchors{{}, false, "the carried certificates", 1700000000};
  if (std::optional<kelvo::SignedData> parsed = kelvo::ParseSignedData(der))
    for (const kelvo::Certificate& certificate : parsed->certificates)
      anchors.roots.push_back(certificate.der);
  kelvo::AssessTrust(der, anchors, "signature 1");
  return 0;
}
