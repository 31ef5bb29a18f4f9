/*
 * Reads DER elements one after another and converts their values: object identifiers to dotted
 * text, times to seconds and on to text, contents to a new encoding. DerReader hands out views
 * into the caller's bytes, which must outlive them. It moves on only once an element's header and
 * length have been checked, so a failed read leaves its position unchanged.
 */
#include "tools/pack/der.h"

#include <cstdio>

namespace kelvo {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Years run from March, so a leap day falls at the end and one formula gives the month starts.
  // 1970-01-01 becomes year 1969, day_of_year 306, day 719468 of the whole count, hence the final
  // subtraction.
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t year_of_era = year - era * 400;
  int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

bool Digits(std::string_view text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<DerElement> DerReader::Next() {
  if (rest_.size() < 2) return std::nullopt;
  auto tag = static_cast<unsigned char>(rest_[0]);
  if ((tag & 0x1f) == 0x1f) return std::nullopt;  // a multi-byte tag
  size_t length = static_cast<unsigned char>(rest_[1]);
  size_t header = 2;
  if (length & 0x80) {
    size_t count = length & 0x7f;
    // A count of 0 is the indefinite form, which DER forbids; four bytes keep the length within 32
    // bits. Length bytes 82 01 2c read as 300, with a header of 4.
    if (count == 0 || count > 4 || rest_.size() < 2 + count) return std::nullopt;
    length = 0;
    for (size_t i = 0; i < count; ++i)
      length = length << 8 | static_cast<unsigned char>(rest_[2 + i]);
    header += count;
  }
  // Compared by subtraction, since header + length could wrap in a 32-bit size_t.
  if (length > rest_.size() - header) return std::nullopt;
  DerElement element{tag, rest_.substr(header, length), rest_.substr(0, header + length)};
  rest_.remove_prefix(header + length);
  return element;
}

std::optional<DerElement> DerReader::NextIf(int tag) {
  DerReader ahead = *this;
  std::optional<DerElement> element = ahead.Next();
  if (!element || element->tag != tag) return std::nullopt;
  *this = ahead;
  return element;
}

std::optional<DerElement> ReadDer(std::string_view bytes) { return DerReader(bytes).Next(); }

std::string DottedOid(std::string_view contents) {
  std::string dotted;
  uint64_t value = 0;
  bool first = true;
  for (size_t i = 0; i < contents.size(); ++i) {
    auto byte = static_cast<unsigned char>(contents[i]);
    // Refuses a number whose next seven bits would not fit in 64.
    if (value > (UINT64_MAX >> 7)) return {};
    value = value << 7 | (byte & 0x7f);
    if (byte & 0x80) {
      if (i + 1 == contents.size()) return {};
      continue;
    }
    if (first) {
      // The first number packs two arcs as 40 * first + second, and only under arc 2 may the
      // second exceed 39. Bytes 2a 86 48 give 42, then 6 * 128 + 72 = 840: 1.2.840.
      uint64_t arc = value < 80 ? value / 40 : 2;
      dotted = std::to_string(arc) + "." + std::to_string(value - arc * 40);
      first = false;
    } else {
      dotted += "." + std::to_string(value);
    }
    value = 0;
  }
  return dotted;
}

std::optional<int64_t> DerTime(const DerElement& element) {
  std::string_view text = element.contents;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  size_t at = 0;
  if (element.tag == der::kUtcTime) {
    if (!Digits(text, 0, 2, year)) return std::nullopt;
    year += year < 50 ? 2000 : 1900;
    at = 2;
  } else if (element.tag == der::kGeneralizedTime) {
    if (!Digits(text, 0, 4, year)) return std::nullopt;
    at = 4;
  } else {
    return std::nullopt;
  }
  if (!Digits(text, at, 2, month) || !Digits(text, at + 2, 2, day) ||
      !Digits(text, at + 4, 2, hour) || !Digits(text, at + 6, 2, minute) ||
      !Digits(text, at + 8, 2, second))
    return std::nullopt;
  at += 10;
  if (at < text.size() && text[at] == '.') {  // fractions of a second
    ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  }
  // Nothing may follow the Z. Second 60 admits a leap second and counts as the next minute's
  // start.
  if (at + 1 != text.size() || text[at] != 'Z' || month < 1 || month > 12 || day < 1 || day > 31 ||
      hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::string TimeText(int64_t seconds) {
  // Rounds down where plain division would round towards zero: -1 gives day -1 and in_day 86399,
  // so 1969-12-31 23:59:59.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t in_day = seconds - days * 86400;
  // Civil date from days (the inverse of DaysFromCivil).
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t day_of_era = z - era * 146097;
  // Discounts the leap days passed, so that the era's last day, 146096, gives year 399 and not
  // 400.
  int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  int64_t month_index = (5 * day_of_year + 2) / 153;
  int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  int64_t year = year_of_era + era * 400 + (month <= 2);
  char text[128];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld UTC",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(in_day / 3600),
                static_cast<long long>(in_day / 60 % 60), static_cast<long long>(in_day % 60));
  return text;
}

std::string EncodeDer(int tag, std::string_view contents) {
  std::string encoded(1, static_cast<char>(tag));
  size_t length = contents.size();
  if (length < 0x80) {
    encoded += static_cast<char>(length);
  } else {
    std::string bytes;
    // Yields big-endian bytes without leading zeros, as DER requires: 300 becomes 01 2c, behind
    // 82.
    for (; length > 0; length >>= 8) bytes.insert(bytes.begin(), static_cast<char>(length & 0xff));
    encoded += static_cast<char>(0x80 | bytes.size());
    encoded += bytes;
  }
  encoded += contents;
  return encoded;
}

}  // namespace kelvo
