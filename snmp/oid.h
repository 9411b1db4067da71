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
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "snmp/ber.h"

namespace snmp {

// An OID as its arcs, as the client hands out response names: the numbers
// are all most users need (a table row is the last arc), and the text is
// made only where it is wanted. A name decoded from a datagram or parsed
// from text has at least two arcs; the first is 0, 1 or 2.
class Oid {
 public:
  Oid() = default;
  Oid(const Oid&) = default;
  Oid& operator=(const Oid&) = default;
  Oid(Oid&& other) noexcept
      : buffer_(std::move(other.buffer_)), size_(std::exchange(other.size_, 0)) {}
  Oid& operator=(Oid&& other) noexcept {
    buffer_ = std::move(other.buffer_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  std::span<const uint32_t> arcs() const { return {buffer_.data(), size_}; }
  size_t size() const { return size_; }
  uint32_t back() const { return buffer_[size_ - 1]; }
  // Whether the arcs begin with those of `prefix` (or are the same).
  bool StartsWith(const Oid& prefix) const;

  // The output form: a leading dot and decimal arcs (".1.3.6.1").
  std::string Text() const;
  explicit operator std::string() const { return Text(); }

  // For readers: room for `most` arcs, to be written at the pointer given
  // and then counted with SetSize. The storage only grows, so a name read
  // over an earlier one allocates nothing.
  uint32_t* Prepare(size_t most) {
    if (buffer_.size() < most) buffer_.resize(most);
    return buffer_.data();
  }
  void SetSize(size_t size) { size_ = size; }

  friend bool operator==(const Oid& a, const Oid& b) {
    return a.size_ == b.size_ && std::equal(a.buffer_.begin(), a.buffer_.begin() + a.size_,
                                            b.buffer_.begin());
  }
  // Compares with a text in output form (a test's expectation, say).
  friend bool operator==(const Oid& a, std::string_view text) { return a.Text() == text; }

 private:
  std::vector<uint32_t> buffer_;  // the arcs, then room left from longer names
  size_t size_ = 0;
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

// Decodes the content of an OBJECT IDENTIFIER element into dotted text with a
// leading dot, replacing `*text`; with `text` null it only checks the
// content. An empty content, a sub-identifier cut
// short or padded with a leading 0x80 byte fail with kBadObjectId; one beyond
// 32 bits with kIntegerRange.
ber::Error ReadOid(ber::Reader content, std::string* text);

// Decodes the content of an OBJECT IDENTIFIER element into its arcs,
// replacing those of `*oid`; the same checks and errors as ReadOid of the
// text, whose arcs these are.
ber::Error ReadOid(ber::Reader content, Oid* oid);

// As ReadOid into `oid`, for a name whose content may begin with the same
// sub-identifiers as `previous`, an OBJECT IDENTIFIER content that ReadOid
// has decoded into `previous_oid` (another object): the arcs they share are
// copied from there instead of being decoded anew. Same result and errors
// as ReadOid.
ber::Error ReadOidAfter(ber::Reader content, std::span<const uint8_t> previous,
                        const Oid& previous_oid, Oid* oid);

// As ReadOid into `text`, for a name whose content may begin with the same
// sub-identifiers as `previous`, an OBJECT IDENTIFIER content that ReadOid
// has decoded into `previous_text`: the text of the arcs they share is
// copied from there instead of being written anew, which is what makes a
// response of names from one table cheap to read. Same result and errors as
// ReadOid.
ber::Error ReadOidAfter(ber::Reader content, std::span<const uint8_t> previous,
                        std::string_view previous_text, std::string* text);

// The output form of `text` (leading dot, no leading zeros), or the error of
// AppendOid.
core::Result<std::string> CanonicalOid(std::string_view text);

// Orders two OIDs in output form arc by arc, as agents order a MIB walk:
// negative when `a` comes first, 0 when equal, positive when `b` comes first.
// A prefix comes before the OIDs it leads to.
int CompareOids(std::string_view a, std::string_view b);

}  // namespace snmp
