// Owners of OpenSSL's objects, each declared in one line with the function
// that frees it: `using OwnedX509 = OpenSslOwned<X509, X509_free>;`.
#pragma once

#include <memory>

namespace kelvo {

template <typename T, void (*Free)(T*)>
struct OpenSslFreer {
  void operator()(T* object) const { Free(object); }
};
template <typename T, void (*Free)(T*)>
using OpenSslOwned = std::unique_ptr<T, OpenSslFreer<T, Free>>;

}  // namespace kelvo
