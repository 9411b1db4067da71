// OBJECT IDENTIFIERs: the dotted decimal text that users of the client write
// and read, and its BER form on the wire.
//
// Text in: decimal arcs separated by dots, with or without a leading dot
// ("1.3.6.1" and ".1.3.6.1" name the same OID). At least two arcs; the first
// is 0, 1 or 2, the second at most 39 under a first arc of 0 or 1; every arc
// and the first sub-identifier (first * 40 + second) fit 32 bits unsigned.
// Text out: a leading dot and arcs without leading zeros (".1.3.6.1").
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "snmp/ber.h"

namespace snmp {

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
