// The system's crypt32, which the Windows tool reads signatures and judges
// chains with. crypt32 is no KnownDLL: imported, it would be looked for
// beside the tool first, where a download folder may hold a planted copy.
// It is loaded from System32 when the first signature is read.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include "base/unique_handle.h"

namespace kelvo {

struct Crypt32 {
  decltype(&::CertAddEncodedCertificateToStore) cert_add_encoded_certificate_to_store;
  decltype(&::CertCloseStore) cert_close_store;
  decltype(&::CertCreateCertificateContext) cert_create_certificate_context;
  decltype(&::CertFreeCertificateChain) cert_free_certificate_chain;
  decltype(&::CertFreeCertificateContext) cert_free_certificate_context;
  decltype(&::CertGetCertificateChain) cert_get_certificate_chain;
  decltype(&::CertGetSubjectCertificateFromStore) cert_get_subject_certificate_from_store;
  decltype(&::CertOIDToAlgId) cert_oid_to_alg_id;
  decltype(&::CertOpenStore) cert_open_store;
  decltype(&::CertRDNValueToStrW) cert_rdn_value_to_str;
  decltype(&::CertVerifyCertificateChainPolicy) cert_verify_certificate_chain_policy;
  decltype(&::CryptDecodeObjectEx) crypt_decode_object_ex;
  decltype(&::CryptMsgClose) crypt_msg_close;
  decltype(&::CryptMsgControl) crypt_msg_control;
  decltype(&::CryptMsgGetParam) crypt_msg_get_param;
  decltype(&::CryptMsgOpenToDecode) crypt_msg_open_to_decode;
  decltype(&::CryptMsgUpdate) crypt_msg_update;
  decltype(&::CryptVerifyCertificateSignatureEx) crypt_verify_certificate_signature_ex;
};

// Bound once; a failed binding raises Exception, and the next call tries
// again.
const Crypt32& Crypt();

inline constexpr DWORD kCertificateEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

inline void CloseStore(HCERTSTORE store) { Crypt().cert_close_store(store, 0); }
inline void FreeCertificate(PCCERT_CONTEXT certificate) {
  Crypt().cert_free_certificate_context(certificate);
}
inline void FreeChain(PCCERT_CHAIN_CONTEXT chain) { Crypt().cert_free_certificate_chain(chain); }

using Store = UniqueHandle<HCERTSTORE, CloseStore>;
using CertificateContext = UniqueHandle<PCCERT_CONTEXT, FreeCertificate>;
using ChainContext = UniqueHandle<PCCERT_CHAIN_CONTEXT, FreeChain>;

}  // namespace kelvo
