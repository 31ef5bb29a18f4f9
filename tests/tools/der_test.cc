// The DER reader that verify's certificate and timestamp facts rest on:
// times as both encodings give them, and lengths that hostile data sets.
#include "tools/pack/der.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/pack/certificate.h"

namespace kelvo {
namespace {

struct TimeCase {
  int tag;
  const char* text;
  const char* expected;  // TimeText, or null: refused
};

TEST(DerTimeTest, ReadsBothEncodingsAndRefusesTheMalformed) {
  const TimeCase cases[] = {
      {der::kUtcTime, "491231235959Z", "2049-12-31 23:59:59 UTC"},  // two-digit years pivot at 50
      {der::kUtcTime, "500101000000Z", "1950-01-01 00:00:00 UTC"},
      {der::kUtcTime, "240229120000Z", "2024-02-29 12:00:00 UTC"},
      {der::kGeneralizedTime, "20261214102030Z", "2026-12-14 10:20:30 UTC"},
      {der::kGeneralizedTime, "20261214102030.125Z", "2026-12-14 10:20:30 UTC"},
      {der::kGeneralizedTime, "19691231235959Z", "1969-12-31 23:59:59 UTC"},
      {der::kGeneralizedTime, "20261214102030", nullptr},   // local time
      {der::kGeneralizedTime, "20261314102030Z", nullptr},  // month 13
      {der::kUtcTime, "2612141020Z", nullptr},              // no seconds
      {der::kOctetString, "20261214102030Z", nullptr},
  };
  for (const TimeCase& c : cases) {
    std::optional<int64_t> time = DerTime({c.tag, c.text, {}});
    if (c.expected)
      EXPECT_EQ(time ? TimeText(*time) : "refused", c.expected) << c.text;
    else
      EXPECT_FALSE(time) << c.text;
  }
}

TEST(DerReaderTest, NeverReadsPastItsBytes) {
  const std::string inside("\x30\x03\x02\x01\x05", 5);
  std::optional<DerElement> sequence = ReadDer(inside);
  ASSERT_TRUE(sequence);
  EXPECT_EQ(sequence->tag, der::kSequence);
  EXPECT_EQ(sequence->contents, inside.substr(2));
  const std::string refused[] = {
      std::string("\x30\x04\x02\x01\x05", 5),              // one byte longer than there is
      std::string("\x30\x84\xff\xff\xff\xff\x00", 7),      // a length near 4 GiB
      std::string("\x30\x85\x01\x00\x00\x00\x00\x00", 8),  // a length of more than four bytes
      std::string("\x1f\x81\x01\x00", 4),                  // a multi-byte tag
      std::string("\x30", 1),
  };
  for (const std::string& bytes : refused) EXPECT_FALSE(ReadDer(bytes)) << bytes.size();
}

TEST(PemTest, TakesEveryCertificateBlockAndNothingElse) {
  const std::string pem =
      "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"
      "-----BEGIN CERTIFICATE-----\nMAMCAQU=\n-----END CERTIFICATE-----\n"
      "text between\n"
      "-----BEGIN CERTIFICATE-----\r\nMAQC\r\nAgEA\r\n-----END CERTIFICATE-----\r\n";
  std::vector<std::string> certificates = PemCertificates(pem);
  ASSERT_EQ(certificates.size(), 2u);
  EXPECT_EQ(certificates[0], std::string("\x30\x03\x02\x01\x05", 5));
  EXPECT_EQ(certificates[1], std::string("\x30\x04\x02\x02\x01\x00", 6));
}

}  // namespace
}  // namespace kelvo
