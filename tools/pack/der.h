// A reader of DER, the encoding of certificates and signatures, for the
// facts verify reports of them (times, names, purposes, which certificate
// signed which). It checks lengths only: whatever it reads lies inside the
// bytes it was given, so hostile data cannot make it read past them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

namespace der {
inline constexpr int kInteger = 0x02;
inline constexpr int kBitString = 0x03;
inline constexpr int kOctetString = 0x04;
inline constexpr int kOid = 0x06;
inline constexpr int kUtcTime = 0x17;
inline constexpr int kGeneralizedTime = 0x18;
inline constexpr int kSequence = 0x30;
inline constexpr int kSet = 0x31;
inline constexpr int kBoolean = 0x01;
// [n] of a constructed field, context-specific.
constexpr int Context(int n) { return 0xa0 | n; }
}  // namespace der

// One element: its tag (one byte; DER's multi-byte tags are not used by
// the structures read here and are refused), its contents and its whole
// encoding.
struct DerElement {
  int tag = 0;
  std::string_view contents;
  std::string_view encoding;
};

// Reads the elements of a constructed element's contents one after another.
class DerReader {
 public:
  explicit DerReader(std::string_view bytes) : rest_(bytes) {}
  bool AtEnd() const { return rest_.empty(); }
  // The next element; none when the bytes end or are not valid DER.
  std::optional<DerElement> Next();
  // The next element when it has `tag`; otherwise none, and nothing is taken.
  std::optional<DerElement> NextIf(int tag);

 private:
  std::string_view rest_;
};

// The single element that `bytes` begins with; none when they do not begin
// with one.
std::optional<DerElement> ReadDer(std::string_view bytes);

// Contents of an OBJECT IDENTIFIER in dotted form; empty when malformed.
std::string DottedOid(std::string_view contents);

// A UTCTime or GeneralizedTime ("...Z") as seconds since 1970; none when
// malformed.
std::optional<int64_t> DerTime(const DerElement& element);

// "2026-12-14 10:20:30 UTC".
std::string TimeText(int64_t seconds);

// DER of `contents` under `tag`.
std::string EncodeDer(int tag, std::string_view contents);

}  // namespace kelvo
