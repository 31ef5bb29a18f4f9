// Adds a certificate to the current user's root store, or removes it again:
// the trust test gives its test root to the Wine prefix's system roots, to
// show that the Windows tool reads them.
// usage: kelvo-root-store add|remove CERTIFICATE.der
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: kelvo-root-store add|remove CERTIFICATE.der\n", stderr);
    return 2;
  }
  std::ifstream file(argv[2], std::ios::binary);
  std::string der((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  HCERTSTORE store =
      ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
  PCCERT_CONTEXT certificate = ::CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
  if (!store || !certificate) {
    std::fprintf(stderr, "kelvo-root-store: cannot open the store or read the certificate\n");
    return 1;
  }
  bool done;
  if (std::wstring(argv[1]) == L"add") {
    done = ::CertAddCertificateContextToStore(store, certificate, CERT_STORE_ADD_REPLACE_EXISTING,
                                              nullptr);
  } else {
    PCCERT_CONTEXT held = ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                       CERT_FIND_EXISTING, certificate, nullptr);
    done = !held || ::CertDeleteCertificateFromStore(held);  // deleting frees it
  }
  ::CertFreeCertificateContext(certificate);
  ::CertCloseStore(store, 0);
  if (!done) std::fprintf(stderr, "kelvo-root-store: failed, error %lu\n", ::GetLastError());
  return done ? 0 : 1;
}
