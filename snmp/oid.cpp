#include "snmp/oid.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <ostream>
#include <utility>

namespace snmp {
namespace {

constexpr uint64_t kMaxArc = 0xFFFFFFFFu;

// Reads one arc at `*s`: decimal digits up to the next dot or the end, at
// least one, fitting 32 bits. Leaves `*s` on the dot or the end.
bool ScanArc(const char** s, const char* end, uint64_t* arc) {
  const char* p = *s;
  uint64_t v = 0;
  const char* begin = p;
  for (; p < end && *p != '.'; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
    if (digit > 9) return false;
    v = v * 10 + digit;
    if (v > kMaxArc) return false;
  }
  if (p == begin) return false;
  *s = p;
  *arc = v;
  return true;
}

// Writes the BER content of the OID `text` at `out`, which has room for
// text.size() bytes (no arc takes more bytes than it has digits). Returns the
// content's length, or 0 when the text is no OID.
size_t EncodeOidContent(std::string_view text, uint8_t* out) {
  const char* s = text.data();
  const char* end = s + text.size();
  if (s < end && *s == '.') ++s;
  uint64_t first = 0, second = 0;
  if (!ScanArc(&s, end, &first) || s == end) return 0;
  ++s;  // the dot
  if (!ScanArc(&s, end, &second)) return 0;
  if (first > 2 || (first < 2 && second > 39)) return 0;
  const uint64_t head = first * 40 + second;
  if (head > kMaxArc) return 0;
  uint8_t* p = PutSubIdentifier(out, static_cast<uint32_t>(head));
  while (s < end) {
    ++s;  // the dot: another arc must follow
    uint64_t arc = 0;
    if (!ScanArc(&s, end, &arc)) return 0;
    p = PutSubIdentifier(p, static_cast<uint32_t>(arc));
  }
  return static_cast<size_t>(p - out);
}

// Writes "." and the decimal digits of `v` at `p`; returns the char after
// them. The digits go through a buffer of their own, as the caller's room is
// only that of the digits written.
char* PutDecimal(char* p, uint32_t v) {
  char digits[10];
  char* const end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  *p++ = '.';
  return std::copy(digits, end, p);
}

}  // namespace

core::Status AppendOid(std::vector<uint8_t>& out, std::string_view text) {
  const size_t before = out.size();
  out.resize(before + 2 + text.size());
  const size_t length = EncodeOidContent(text, out.data() + before + 2);
  if (length == 0) {
    out.resize(before);
    return core::Status::Error(core::Code::kInvalidArgument, "invalid OID \"" + std::string(text) + "\"");
  }
  out[before] = ber::kObjectIdentifier;
  out.resize(before + 2 + length);
  ber::EndElement(out, before + 2);  // writes the length, in long form if it must
  return core::Status::Ok();
}

namespace {

// The BER content of the OID `text`, or the error of AppendOid.
core::Result<std::vector<uint8_t>> ContentOfText(std::string_view text) {
  std::vector<uint8_t> content(text.size());
  const size_t length = EncodeOidContent(text, content.data());
  if (length == 0) return core::Status::Error(core::Code::kInvalidArgument, "invalid OID \"" + std::string(text) + "\"");
  content.resize(length);
  return content;
}

}  // namespace

core::Result<OidPrefix> EncodeOidPrefix(std::string_view text) {
  core::Result<std::vector<uint8_t>> content = ContentOfText(text);
  if (!content.ok()) return content.status();
  return OidPrefix{std::move(content).value()};
}

void AppendOidWithArc(std::vector<uint8_t>& out, const OidPrefix& prefix, uint32_t arc) {
  const size_t begin = ber::BeginElement(out, ber::kObjectIdentifier);
  uint8_t last[5];  // 32 bits in groups of 7
  const size_t last_size = static_cast<size_t>(PutSubIdentifier(last, arc) - last);
  out.insert(out.end(), prefix.content.begin(), prefix.content.end());
  out.insert(out.end(), last, last + last_size);
  ber::EndElement(out, begin);
}

Oid CellName(const OidPrefix& column, uint32_t row) {
  std::vector<uint8_t> content = column.content;
  uint8_t last[5];
  content.insert(content.end(), last, PutSubIdentifier(last, row));
  Oid name;
  ReadOid(ber::Reader(content.data(), content.size()), &name);
  return name;
}

namespace {

// Reads the sub-identifier that begins at byte `*i` of `content` into `*v`
// and moves `*i` past it. One padded with a leading 0x80 or cut short fails
// with kBadObjectId, one beyond 32 bits with kIntegerRange, both at its first
// byte.
inline ber::Error ReadSubIdentifier(const ber::Reader& content, size_t* i, uint32_t* v) {
  const uint8_t* p = content.current();
  const size_t n = content.remaining();
  const size_t start = *i;
  uint8_t b = p[(*i)++];
  if ((b & 0x80) == 0) {  // a sub-identifier of one byte
    *v = b;
    return ber::Error{};
  }
  if (b == 0x80) return ber::Error{ber::Code::kBadObjectId, content.offset() + start, 0};
  uint64_t wide = b & 0x7F;
  do {
    if (*i == n) return ber::Error{ber::Code::kBadObjectId, content.offset() + start, 0};
    b = p[(*i)++];
    wide = (wide << 7) | (b & 0x7F);
    if (wide > kMaxArc) return ber::Error{ber::Code::kIntegerRange, content.offset() + start, 0};
  } while (b & 0x80);
  *v = static_cast<uint32_t>(wide);
  return ber::Error{};
}

// Writes the arcs of the sub-identifiers in `content` from byte `from` on at
// `*out` (four characters per byte at most, plus one split first arc) and
// moves `*out` past them. The sub-identifier at byte 0 is split into the first
// two arcs.
ber::Error WriteArcs(const ber::Reader& content, size_t from, char** out) {
  const size_t n = content.remaining();
  char* o = *out;
  for (size_t i = from; i < n;) {
    const size_t start = i;
    uint32_t v = 0;
    if (const ber::Error e = ReadSubIdentifier(content, &i, &v); !e.ok()) return e;
    if (start == 0) {
      const uint32_t head = v < 80 ? v / 40 : 2;
      o = PutDecimal(o, head);
      o = PutDecimal(o, v - head * 40);
    } else {
      o = PutDecimal(o, v);
    }
  }
  *out = o;
  return ber::Error{};
}

constexpr size_t kLocalTextBytes = 128 * 4 + 4;  // the text of 128 content bytes

}  // namespace

ber::Error ReadOid(ber::Reader content, std::string* text) {
  if (content.empty()) return content.Fail(ber::Code::kBadObjectId);
  const size_t n = content.remaining();
  // The text is built in a local buffer and stored once.
  char local[kLocalTextBytes];
  std::string large;
  char* const begin = n * 4 + 4 <= sizeof local ? local : (large.resize(n * 4 + 4), large.data());
  char* out = begin;
  const ber::Error e = WriteArcs(content, 0, &out);
  if (!e.ok()) return e;
  if (text != nullptr) text->assign(begin, out);
  return ber::Error{};
}

namespace {

// Calls `take` with the value of each sub-identifier of a checked content,
// in order (the first one whole, not split into its two arcs).
template <class Take>
void ForEachSubIdentifier(const std::vector<uint8_t>& content, Take take) {
  for (size_t i = 0; i < content.size();) take(NextSubIdentifier(content.data(), &i));
}

// The first two arcs, from the first sub-identifier.
void SplitHead(uint32_t head, uint32_t* first, uint32_t* second) {
  *first = head < 80 ? head / 40 : 2;
  *second = head - *first * 40;
}

}  // namespace

std::vector<uint32_t> Oid::Arcs() const {
  std::vector<uint32_t> arcs;
  arcs.reserve(content_.size() + 1);
  ForEachSubIdentifier(content_, [&arcs](uint32_t v) {
    if (arcs.empty()) {
      uint32_t first = 0, second = 0;
      SplitHead(v, &first, &second);
      arcs.push_back(first);
      arcs.push_back(second);
    } else {
      arcs.push_back(v);
    }
  });
  return arcs;
}

bool Oid::StartsWith(const Oid& prefix) const {
  // Each sub-identifier has one encoding, so arcs begin alike exactly when
  // the contents do.
  return prefix.content_.size() <= content_.size() &&
         std::equal(prefix.content_.begin(), prefix.content_.end(), content_.begin());
}

bool Oid::OneArcAfter(const Oid& prefix, uint32_t* arc) const {
  if (prefix.content_.empty() || !IsBelow(prefix)) return false;
  size_t i = prefix.content_.size();
  const uint32_t v = NextSubIdentifier(content_.data(), &i);
  if (i != content_.size()) return false;  // a second arc follows
  *arc = v;
  return true;
}

std::string Oid::Text() const {
  char local[kLocalTextBytes];
  std::string large;
  const size_t most = (content_.size() + 1) * 11;  // a dot and ten digits an arc
  char* const begin = most <= sizeof local ? local : (large.resize(most), large.data());
  char* out = begin;
  bool head = true;
  ForEachSubIdentifier(content_, [&out, &head](uint32_t v) {
    if (head) {
      uint32_t first = 0, second = 0;
      SplitHead(v, &first, &second);
      out = PutDecimal(PutDecimal(out, first), second);
      head = false;
    } else {
      out = PutDecimal(out, v);
    }
  });
  return std::string(begin, out);
}

std::ostream& operator<<(std::ostream& out, const Oid& oid) { return out << oid.Text(); }

namespace {

// The end of the last whole sub-identifier in the first `shared` bytes of
// `kept`.
inline size_t BackToSubIdentifier(size_t shared, const std::vector<uint8_t>& kept) {
  while (shared > 0 && (kept[shared - 1] & 0x80)) --shared;
  return shared;
}

// How many bytes `content` and `kept` share as whole sub-identifiers: they
// end before the first byte that differs, after a byte without the
// continuation bit.
inline size_t SharedSubIdentifiers(const uint8_t* content, size_t n, const std::vector<uint8_t>& kept) {
  const size_t common = std::min(n, kept.size());
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes a step, the last step ending at `common` (overlapping the
    // one before, whose bytes are equal): the lowest differing bit marks the
    // first differing byte.
    for (size_t at = 0; common >= 8;) {
      uint64_t a = 0, b = 0;
      std::memcpy(&a, content + at, 8);
      std::memcpy(&b, kept.data() + at, 8);
      if (a != b) return BackToSubIdentifier(at + std::countr_zero(a ^ b) / 8, kept);
      if (at + 8 == common) return BackToSubIdentifier(common, kept);
      at = std::min(at + 8, common - 8);
    }
  }
  size_t shared = 0;
  while (shared < common && content[shared] == kept[shared]) ++shared;
  return BackToSubIdentifier(shared, kept);
}

// The checks of the text reader, without the text, on the sub-identifiers
// from byte `from` on (where one begins).
inline ber::Error CheckSubIdentifiers(const ber::Reader& content, size_t from) {
  uint32_t ignored = 0;
  for (size_t i = from; i < content.remaining();) {
    if (const ber::Error e = ReadSubIdentifier(content, &i, &ignored); !e.ok()) return e;
  }
  return ber::Error{};
}

}  // namespace

ber::Error ReadOid(ber::Reader content, Oid* oid) {
  if (content.empty()) return content.Fail(ber::Code::kBadObjectId);
  const uint8_t* p = content.current();
  const size_t n = content.remaining();
  if (ReadShortOid(p, n, oid)) return ber::Error{};
  // The sub-identifiers this name shares with the one kept before were
  // checked when that one was read, and their bytes are in place already.
  // A response names the cells of one column row after row, and a client
  // reads each response into the names of the one before, so that is most
  // of every name.
  std::vector<uint8_t>& kept = oid->content_;
  const size_t shared = SharedSubIdentifiers(p, n, kept);
  if (const ber::Error e = CheckSubIdentifiers(content, shared); !e.ok()) return e;
  if (kept.size() != n) kept.resize(n);
  if (n - shared <= 8 && n >= 8) {
    // A short tail: its eight last bytes in one move, the bytes before the
    // tail among them being equal already.
    std::memcpy(kept.data() + n - 8, p + n - 8, 8);
  } else {
    std::memcpy(kept.data() + shared, p + shared, n - shared);
  }
  return ber::Error{};
}

core::Result<Oid> ParseOid(std::string_view text) {
  core::Result<std::vector<uint8_t>> content = ContentOfText(text);
  if (!content.ok()) return content.status();
  Oid oid;
  oid.content_ = std::move(content).value();
  return oid;
}

int CompareOids(const Oid& a, const Oid& b) {
  // The sub-identifiers both begin with are the same arcs (each has one
  // encoding); from the first that differs, sub-identifier by
  // sub-identifier: the first one orders the first two arcs as they would
  // be ordered one by one.
  const std::vector<uint8_t>& x = a.content();
  const std::vector<uint8_t>& y = b.content();
  const size_t shared = SharedSubIdentifiers(x.data(), x.size(), y);
  size_t i = shared, j = shared;
  while (i < x.size() && j < y.size()) {
    const uint32_t u = NextSubIdentifier(x.data(), &i);
    const uint32_t v = NextSubIdentifier(y.data(), &j);
    if (u != v) return u < v ? -1 : 1;
  }
  if (i < x.size()) return 1;   // `b` leads to `a`
  if (j < y.size()) return -1;  // `a` leads to `b`
  return 0;
}

void AppendOid(std::vector<uint8_t>& out, const Oid& oid) {
  const size_t begin = ber::BeginElement(out, ber::kObjectIdentifier);
  out.insert(out.end(), oid.content().begin(), oid.content().end());
  ber::EndElement(out, begin);
}

core::Result<std::string> CanonicalOid(std::string_view text) {
  core::Result<Oid> oid = ParseOid(text);
  if (!oid.ok()) return oid.status();
  return oid.value().Text();
}

int CompareOids(std::string_view a, std::string_view b) {
  if (!a.empty() && a[0] == '.') a.remove_prefix(1);
  if (!b.empty() && b[0] == '.') b.remove_prefix(1);
  // The texts agree up to `i`; past it, the arc in which they first differ
  // decides. Without leading zeros, the arc with more digits is the larger.
  const size_t common = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < common && a[i] == b[i]) ++i;
  if (i == common) {
    // One text leads to the other: it ends an arc that the other continues
    // or goes on from, so it comes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
  size_t end_a = i, end_b = i;
  while (end_a < a.size() && a[end_a] != '.') ++end_a;
  while (end_b < b.size() && b[end_b] != '.') ++end_b;
  if (end_a != end_b) return end_a < end_b ? -1 : 1;  // same start: the longer arc is larger
  return a[i] < b[i] ? -1 : 1;
}

}  // namespace snmp
