/*
 * Loads crypt32.dll at run time and fills a table of its functions for the rest of the tool to
 * call. The first Crypt() runs BindCrypt32, which looks up each export by name and throws at the
 * first one missing, so no caller gets a half-filled table. Later calls return the same table.
 */
#include "tools/pack/crypt32-win32.h"

#include <string>

#include "base/exception.h"
#include "base/system_library-win32.h"

namespace kelvo {
namespace {

constexpr char kNoCrypt32[] = "Cannot check the signature: ";

// Function is deduced from the table's field, so the address takes that field's signature. Nothing
// checks that name and field belong together.
template <class Function>
void Bind(HMODULE module, const char* name, Function& function) {
  function = ExportedFunction<Function>(module, name);
  if (!function) throw Exception(std::string(kNoCrypt32) + "crypt32.dll lacks " + name);
}

Crypt32 BindCrypt32() {
  // The module is not released here: the pointers hold only while it stays loaded.
  HMODULE module = LoadSystemLibrary(L"crypt32.dll");
  if (!module) throw Exception(std::string(kNoCrypt32) + "crypt32.dll does not load from System32");
  Crypt32 crypt;
  Bind(module, "CertAddEncodedCertificateToStore", crypt.cert_add_encoded_certificate_to_store);
  Bind(module, "CertCloseStore", crypt.cert_close_store);
  Bind(module, "CertCreateCertificateContext", crypt.cert_create_certificate_context);
  Bind(module, "CertFreeCertificateChain", crypt.cert_free_certificate_chain);
  Bind(module, "CertFreeCertificateContext", crypt.cert_free_certificate_context);
  Bind(module, "CertGetCertificateChain", crypt.cert_get_certificate_chain);
  Bind(module, "CertGetSubjectCertificateFromStore", crypt.cert_get_subject_certificate_from_store);
  Bind(module, "CertOIDToAlgId", crypt.cert_oid_to_alg_id);
  Bind(module, "CertOpenStore", crypt.cert_open_store);
  Bind(module, "CertRDNValueToStrW", crypt.cert_rdn_value_to_str);
  Bind(module, "CertVerifyCertificateChainPolicy", crypt.cert_verify_certificate_chain_policy);
  Bind(module, "CryptDecodeObjectEx", crypt.crypt_decode_object_ex);
  Bind(module, "CryptMsgClose", crypt.crypt_msg_close);
  Bind(module, "CryptMsgControl", crypt.crypt_msg_control);
  Bind(module, "CryptMsgGetParam", crypt.crypt_msg_get_param);
  Bind(module, "CryptMsgOpenToDecode", crypt.crypt_msg_open_to_decode);
  Bind(module, "CryptMsgUpdate", crypt.crypt_msg_update);
  Bind(module, "CryptVerifyCertificateSignatureEx", crypt.crypt_verify_certificate_signature_ex);
  return crypt;
}

}  // namespace

const Crypt32& Crypt() {
  // Threads that arrive during the first binding wait for it to finish.
  static const Crypt32 crypt = BindCrypt32();
  return crypt;
}

}  // namespace kelvo
