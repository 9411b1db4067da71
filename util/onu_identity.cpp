/*
 * Turns MAC values into display text and keeps a packed table of them by position. Each Add
 * appends a row, an offset and a length byte with its octets; Sort then reorders the rows alone,
 * so a row's low half still leads to its offset, and that to its octets. Find needs the rows
 * sorted, as it searches them by halving.
 */
#include "util/onu_identity.h"

#include <algorithm>

#include "util/messages.h"

namespace util {

namespace {

// The length byte of a value longer than kMaxMacOctets.
constexpr uint8_t kLonger = 255;

uint8_t LengthByte(size_t octets) {
  return octets > kMaxMacOctets ? kLonger : static_cast<uint8_t>(octets);
}

bool Printable(unsigned char octet) { return octet >= 0x21 && octet <= 0x7E; }

}  // namespace

OnuMac MacOf(std::string_view octets) {
  OnuMac mac;
  mac.Length = LengthByte(octets.size());
  std::copy_n(octets.data(), std::min(octets.size(), kMaxMacOctets), mac.Octets);
  return mac;
}

std::string OnuIdentity(const OnuMac& mac) {
  static constexpr char kHex[] = "0123456789abcdef";
  const size_t kept = std::min<size_t>(mac.Length, kMaxMacOctets);
  const std::string_view octets(mac.Octets, kept);
  std::string out;
  // An empty value passes too and gives empty text; one octet outside the range turns the whole
  // value to hex, so 'A', 'B', 0x01 reads 41:42:01.
  if (std::all_of(octets.begin(), octets.end(),
                  [](char c) { return Printable(static_cast<unsigned char>(c)); })) {
    out.assign(octets);
  } else {
    out.reserve(3 * kept);
    for (size_t i = 0; i < kept; ++i) {
      if (i > 0) out.push_back(':');
      const auto octet = static_cast<unsigned char>(octets[i]);
      out.push_back(kHex[octet >> 4]);
      out.push_back(kHex[octet & 0xF]);
    }
  }
  if (mac.Length > kMaxMacOctets) out.append(msg::kIdentityCut);
  return out;
}

std::string PonPlace(uint32_t slot, uint32_t pon) {
  return std::to_string(slot) + "/" + std::to_string(pon);
}

std::string OnuPlace(uint32_t slot, uint32_t pon, uint32_t onu) {
  return PonPlace(slot, pon) + ":" + std::to_string(onu);
}

void OnuMacs::Reserve(size_t onus, size_t octets) {
  rows_.reserve(onus);
  at_.reserve(onus);
  octets_.reserve(onus + octets);
}

void OnuMacs::Add(uint32_t oid, std::string_view octets) {
  // Taken before at_ grows, the size is the index this row's offset gets: position 5 as the third
  // Add makes 5 << 32 | 2.
  rows_.push_back(uint64_t{oid} << 32 | at_.size());
  at_.push_back(static_cast<uint32_t>(octets_.size()));
  octets_.push_back(static_cast<char>(LengthByte(octets.size())));
  octets_.append(octets.substr(0, kMaxMacOctets));
}

void OnuMacs::Sort() {
  // Plain numbers: by position, then by order of Add.
  std::ranges::sort(rows_);
}

bool OnuMacs::HasRepeatedPosition() const {
  return std::ranges::adjacent_find(rows_, {}, PositionOfRow) != rows_.end();
}

OnuMac OnuMacs::Find(uint32_t oid) const {
  // With a zero low half the key is no greater than any row of `oid`, so the search lands on its
  // earliest Add.
  const auto row = std::ranges::lower_bound(rows_, uint64_t{oid} << 32);
  if (row == rows_.end() || PositionOfRow(*row) != oid) return OnuMac{};
  const uint32_t at = at_[AddOfRow(*row)];
  OnuMac mac;
  mac.Length = static_cast<uint8_t>(octets_[at]);
  std::copy_n(octets_.data() + at + 1, std::min<size_t>(mac.Length, kMaxMacOctets), mac.Octets);
  return mac;
}

}  // namespace util
