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
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "snmp/ber.h"

namespace snmp {

// The bytes of the base-128 sub-identifier of `v` (1 to 5), the form of
// every arc in an OID's content (the first two arcs as one).
inline size_t SubIdentifierSize(uint32_t v) {
  size_t size = 1;
  while (size < 5 && (v >> (7 * size)) != 0) ++size;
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
// little more than their last arcs. On failure `*oid` is unchanged.
ber::Error ReadOid(ber::Reader content, Oid* oid);

// The output form of `text` (leading dot, no leading zeros), or the error of
// AppendOid.
core::Result<std::string> CanonicalOid(std::string_view text);

// Orders two OIDs in output form arc by arc, as agents order a MIB walk:
// negative when `a` comes first, 0 when equal, positive when `b` comes first.
// A prefix comes before the OIDs it leads to.
int CompareOids(std::string_view a, std::string_view b);

}  // namespace snmp
