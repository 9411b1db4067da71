// What names an ONU to whoever calls its customer: its place on the OLT and
// its identity, the octets of the authorisation table's MAC column as the OLT
// gives them (a GPON serial such as "FHTT01030001", an EPON MAC). The state
// and signal reports list the ONUs of an alarm by these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// An identity shows at most this many octets; a longer value its first ones
// and msg::kIdentityCut.
inline constexpr size_t kMaxMacOctets = 32;

// The MAC column's value of one ONU: its length (255 for any longer value)
// and its first kMaxMacOctets octets. Length 0: the OLT gave none.
struct OnuMac {
  uint8_t Length = 0;
  char Octets[kMaxMacOctets] = {};
};

// The OnuMac of `octets`.
OnuMac MacOf(std::string_view octets);

// The identity shown for `mac`: when every octet kept is printable ASCII
// (0x21 to 0x7E), those octets as text, as GPON serials are; otherwise
// lower-case hex pairs joined by ":" ("00:0a:02:01:00:01"); either followed
// by msg::kIdentityCut when the value held more than kMaxMacOctets octets. Empty
// for an empty value. The text is not XML-escaped: a document escapes its
// whole message.
std::string OnuIdentity(const OnuMac& mac);

// The place of an ONU, "<slot>/<PON>:<ONU>" in plain decimal ("1/3:12"), and
// of a PON, "<slot>/<PON>" ("1/3").
std::string OnuPlace(uint32_t slot, uint32_t pon, uint32_t onu);
std::string PonPlace(uint32_t slot, uint32_t pon);

// The halves of a row of OnuMacs::ByPosition.
inline uint32_t PositionOfRow(uint64_t row) { return static_cast<uint32_t>(row >> 32); }
inline uint32_t AddOfRow(uint64_t row) { return static_cast<uint32_t>(row); }

// The MACs of every authorised ONU by position index, kept while the statuses
// are read, so packed: a row and an offset per ONU (12 bytes) and one buffer
// of octets (a length byte, then the octets kept), not kMaxMacOctets a row.
// Single-threaded; nothing here fails.
class OnuMacs {
 public:
  // Room for `onus` rows of `octets` octets in all.
  void Reserve(size_t onus, size_t octets);
  // Adds the value `octets` of the ONU at position `oid`, any order.
  void Add(uint32_t oid, std::string_view octets);
  // Orders the rows by position; rows of one position keep their order of
  // Add. Call after the last Add and before Find.
  void Sort();
  // Whether two rows name one position. Call after Sort.
  bool HasRepeatedPosition() const;
  // After Sort, every row as one number, ascending: its position in the
  // high 32 bits, the number of Adds before its own in the low 32. The
  // order by position of whatever was listed in the order of Add.
  std::span<const uint64_t> ByPosition() const { return rows_; }
  // The MAC of the first row at `oid`, or an empty one when there is none.
  OnuMac Find(uint32_t oid) const;
  size_t size() const { return rows_.size(); }

 private:
  std::vector<uint64_t> rows_;  // as ByPosition gives them once sorted
  std::vector<uint32_t> at_;    // by order of Add: where its length byte is in octets_
  std::string octets_;
};

}  // namespace util
