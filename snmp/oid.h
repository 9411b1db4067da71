// OBJECT IDENTIFIERs: the dotted decimal text that users of the client write
// and read, and its BER form on the wire.
//
// Text in: decimal arcs separated by dots, with or without a leading dot
// ("1.3.6.1" and ".1.3.6.1" name the same OID). At least two arcs; the first
// is 0, 1 or 2, the second at most 39 under a first arc of 0 or 1; every arc
// and the first sub-identifier (first * 40 + second) fit 32 bits unsigned.
// Text out: a leading dot and arcs without leading zeros (".1.3.6.1").
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "snmp/ber.h"

namespace snmp {

// The most bytes of a sub-identifier of 32 bits.
inline constexpr size_t kMaxSubIdentifierSize = 5;

// The bytes of the base-128 sub-identifier of `v` (1 to 5), the form of
// every arc in an OID's content (the first two arcs as one).
inline size_t SubIdentifierSize(uint32_t v) {
  size_t size = 1;
  while (size < kMaxSubIdentifierSize && (v >> (7 * size)) != 0) ++size;
  return size;
}

// Writes the sub-identifier of `v` at `p`; returns the byte after it.
inline uint8_t* PutSubIdentifier(uint8_t* p, uint32_t v) {
  if (v < 0x80) {
    *p++ = static_cast<uint8_t>(v);
    return p;
  }
  for (size_t i = SubIdentifierSize(v) - 1; i > 0; --i) {
    *p++ = static_cast<uint8_t>(((v >> (7 * i)) & 0x7F) | 0x80);
  }
  *p++ = static_cast<uint8_t>(v & 0x7F);
  return p;
}

// Reads the sub-identifier at byte `*i` of a content checked before (every
// one ended and within 32 bits) and moves `*i` past it.
inline uint32_t NextSubIdentifier(const uint8_t* content, size_t* i) {
  uint32_t v = 0;
  uint8_t b = 0;
  do {
    b = content[(*i)++];
    v = (v << 7) | (b & 0x7F);
  } while (b & 0x80);
  return v;
}

// An OID as the client hands out response names: its BER content (the
// sub-identifiers), checked when it was read, from which the arcs come when
// they are asked for. That is the most compact form (fewer bytes than the
// text or 32-bit arcs), and the walk's tests and a table row (the last arc)
// read straight from it; the text is made only where it is wanted. A name
// decoded from a datagram or parsed from text has at least two arcs; the
// first is 0, 1 or 2.
class Oid {
 public:
  Oid() = default;

  // The arcs, decoded.
  std::vector<uint32_t> Arcs() const;
  // Whether the arcs begin with those of `prefix` (or are the same).
  bool StartsWith(const Oid& prefix) const;
  // Whether the arcs begin with those of `root` and go on past them.
  bool IsBelow(const Oid& root) const {
    return content_.size() > root.content_.size() && StartsWith(root);
  }
  // The arc after `prefix` when this OID is `prefix` and exactly one arc
  // more; false otherwise.
  bool OneArcAfter(const Oid& prefix, uint32_t* arc) const;

  // The output form: a leading dot and decimal arcs (".1.3.6.1").
  std::string Text() const;
  explicit operator std::string() const { return Text(); }

  // The BER content (no tag or length).
  const std::vector<uint8_t>& content() const { return content_; }

  friend bool operator==(const Oid& a, const Oid& b) = default;
  // Compares with a text in output form (a test's expectation, say).
  friend bool operator==(const Oid& a, std::string_view text) { return a.Text() == text; }

 private:
  friend ber::Error ReadOid(ber::Reader content, Oid* oid);
  friend bool ReadShortOid(const uint8_t* content, size_t n, Oid* oid);
  friend core::Result<Oid> ParseOid(std::string_view text);
  std::vector<uint8_t> content_;
};

// Writes Text() (for test failures and traces).
std::ostream& operator<<(std::ostream& out, const Oid& oid);

// The OID `text` names (any accepted text form), or the error of AppendOid.
core::Result<Oid> ParseOid(std::string_view text);

// Orders two OIDs arc by arc, as agents order a MIB walk (the same order as
// CompareOids of their texts): negative when `a` comes first, 0 when equal.
int CompareOids(const Oid& a, const Oid& b);

// Appends the whole OBJECT IDENTIFIER element for `oid` (at least two arcs,
// as ParseOid and ReadOid give) to `out`: the same bytes as AppendOid of its
// text.
void AppendOid(std::vector<uint8_t>& out, const Oid& oid);

// Appends the whole OBJECT IDENTIFIER element for `text` to `out`. On text
// that is no OID, `out` is left as it was and the error is
// "invalid OID \"<text>\"".
core::Status AppendOid(std::vector<uint8_t>& out, std::string_view text);

// An OID encoded once, to be followed by one more arc at each use: a table
// column whose cells are named by a row index.
struct OidPrefix {
  std::vector<uint8_t> content;  // the BER content (sub-identifiers) of the OID
};

// The prefix for the OID `text` (a whole OID, as for AppendOid), or the error
// of AppendOid.
core::Result<OidPrefix> EncodeOidPrefix(std::string_view text);

// Appends the whole OBJECT IDENTIFIER element of `prefix` followed by `arc`.
void AppendOidWithArc(std::vector<uint8_t>& out, const OidPrefix& prefix, uint32_t arc);

// The name of the cell `row` of `column`.
Oid CellName(const OidPrefix& column, uint32_t row);

// Decodes the content of an OBJECT IDENTIFIER element into dotted text with a
// leading dot, replacing `*text`; with `text` null it only checks the
// content. An empty content, a sub-identifier cut
// short or padded with a leading 0x80 byte fail with kBadObjectId; one beyond
// 32 bits with kIntegerRange.
ber::Error ReadOid(ber::Reader content, std::string* text);

// Checks the content of an OBJECT IDENTIFIER element and keeps it in
// `*oid` (its storage reused); the same checks and errors as ReadOid of the
// text, whose arcs these are. The sub-identifiers it begins with alike with
// the name `*oid` held are neither checked nor copied again, so reading the
// names of one table column into the names of the response before costs
// little more than their last arcs (see ReadShortOid). On failure `*oid` is
// unchanged.
ber::Error ReadOid(ber::Reader content, Oid* oid);

namespace oid_words {

inline constexpr uint64_t kHigh = 0x8080808080808080u;  // the continuation bit of each byte
inline constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Fu;

// Of the 8 content bytes in `w` (byte i in bits 8i to 8i+7), whose last
// ends a sub-identifier and which begin with one (or with zero bytes before
// one): nonzero when a sub-identifier among them is padded with 0x80 or
// exceeds 32 bits.
inline uint64_t Faults(uint64_t w) {
  const uint64_t c = w & kHigh;
  // A sub-identifier starts where the byte before has no continuation bit.
  const uint64_t x = w ^ kHigh;  // 0x80 bytes become zero bytes
  const uint64_t is_0x80 = ~(((x & kLow) + kLow) | x) & kHigh;
  // Five continuing bytes make a sub-identifier above 32 bits; so do four
  // after a first byte above 0x8F.
  const uint64_t run4 = c & (c >> 8) & (c >> 16) & (c >> 24);
  return (is_0x80 & ~(c << 8)) | (run4 & (c >> 32)) | (w & ((run4 >> 7) * 0x70));
}

}  // namespace oid_words

// ReadOid of the `n` content bytes at `content` into a name `*oid` of as
// many bytes that they differ from only in their last eight: true, `*oid`
// holding them, when ReadOid takes them. As ReadOid, only the
// sub-identifiers from the first byte that differs on are checked, here in
// one word. Anything else (another size, more differing bytes, a malformed
// name, a big-endian host) gives false and leaves `*oid` unchanged, for
// ReadOid to read and explain. Inline: every binding of a response has its
// name read, most into the name of the same column a row before.
inline bool ReadShortOid(const uint8_t* content, size_t n, Oid* oid) {
  if constexpr (std::endian::native != std::endian::little) {
    return false;
  } else {
    std::vector<uint8_t>& kept = oid->content_;
    if (n < 8 || n > 24 || kept.size() != n || (content[n - 1] & 0x80) != 0) return false;
    uint8_t* const k = kept.data();
    const auto word = [](const uint8_t* p) {
      uint64_t w = 0;
      std::memcpy(&w, p, 8);
      return w;
    };
    // Bytes 0 to n-9 alike (and up to byte 7 in any case).
    if (word(content) != word(k)) return false;
    if (n > 16 && ((word(content + 8) ^ word(k + 8)) & (~uint64_t{0} >> (8 * (24 - n)))) != 0) {
      return false;
    }
    const uint64_t last = word(content + n - 8);
    const uint64_t differ = last ^ word(k + n - 8);
    if (differ == 0) return true;
    // Back from the first byte that differs to the start of its
    // sub-identifier, which must lie in the last eight bytes: after the
    // last byte before it that ends one, or at the first of the eight when
    // the byte before them ends one.
    const unsigned first_differing = static_cast<unsigned>(std::countr_zero(differ)) / 8;
    const uint64_t ends_before = ~last & oid_words::kHigh & ((uint64_t{1} << (8 * first_differing)) - 1);
    unsigned start = 0;
    if (ends_before != 0) {
      start = (63 - static_cast<unsigned>(std::countl_zero(ends_before))) / 8 + 1;
    } else if (n > 8 && (k[n - 9] & 0x80) != 0) {
      return false;
    }
    if (oid_words::Faults(last & (~uint64_t{0} << (8 * start))) != 0) return false;
    std::memcpy(k + n - 8, &last, 8);
    return true;
  }
}

// The output form of `text` (leading dot, no leading zeros), or the error of
// AppendOid.
core::Result<std::string> CanonicalOid(std::string_view text);

// Orders two OIDs in output form arc by arc, as agents order a MIB walk:
// negative when `a` comes first, 0 when equal, positive when `b` comes first.
// A prefix comes before the OIDs it leads to.
int CompareOids(std::string_view a, std::string_view b);

}  // namespace snmp
