/*
 * Reads and writes BER elements, the encoding under SNMP messages. On the reading side a Reader
 * cuts off one element and returns its content as a second Reader, which the number functions
 * decode through one shared two's-complement routine before applying their own range. Failures
 * come back as Error values holding a code and a byte offset, which Describe turns into text. The
 * writing side appends to a byte vector; nested elements are opened with BeginElement and closed
 * with EndElement, innermost first.
 */
#include "snmp/ber.h"

#include <cstdio>

namespace snmp::ber {

std::string Describe(const Error& e) {
  const char* what = "no error";
  switch (e.code) {
    case Code::kOk: break;
    case Code::kTruncated: what = "data ends inside a tag or length"; break;
    case Code::kPastContainer: what = "length runs past its container"; break;
    case Code::kIndefiniteLength: what = "indefinite length"; break;
    case Code::kLengthTooLong: what = "length field too long"; break;
    case Code::kMultiByteTag: what = "multi-byte tag"; break;
    case Code::kUnexpectedTag: what = "unexpected tag"; break;
    case Code::kUnknownType: what = "unknown value type"; break;
    case Code::kEmptyInteger: what = "integer without content"; break;
    case Code::kIntegerRange: what = "integer out of range"; break;
    case Code::kBadLength: what = "wrong length for the type"; break;
    case Code::kBadObjectId: what = "malformed OBJECT IDENTIFIER"; break;
    case Code::kTrailingBytes: what = "trailing bytes"; break;
  }
  char text[96];
  // Only these two codes print the tag byte.
  if (e.code == Code::kUnexpectedTag || e.code == Code::kUnknownType) {
    std::snprintf(text, sizeof text, "%s 0x%02x at byte %zu", what, e.tag, e.offset);
  } else {
    std::snprintf(text, sizeof text, "%s at byte %zu", what, e.offset);
  }
  return text;
}

// On failure `*tag` and `*content` stay untouched, but the reader may already have moved past the
// tag, so it cannot be used to try again.
Error Reader::ReadElementSlow(uint8_t* tag, Reader* content) {
  const size_t start = offset();
  if (empty()) return Fail(Code::kTruncated);
  const uint8_t t = *cur_;
  if ((t & 0x1F) == 0x1F) return Fail(Code::kMultiByteTag, t);
  ++cur_;
  if (empty()) return Fail(Code::kTruncated);
  const uint8_t first = *cur_++;
  size_t length = first;
  // In the long form the low seven bits count the length bytes that follow: 82 01 00 means two
  // bytes and a length of 256.
  if (first & 0x80) {
    const size_t count = first & 0x7F;
    // The length byte is already consumed, hence offset() - 1 to point at it.
    if (count == 0) return Error{Code::kIndefiniteLength, offset() - 1, 0};
    if (count > 4) return Error{Code::kLengthTooLong, offset() - 1, 0};
    if (count > remaining()) return Fail(Code::kTruncated);
    length = 0;
    for (size_t i = 0; i < count; ++i) length = (length << 8) | *cur_++;
  }
  // Comparing with the bytes left, before any pointer is formed, keeps cur_ + length inside the
  // buffer.
  if (length > remaining()) {
    // Report where the element began: that is the length that is wrong.
    return Error{Code::kPastContainer, start, 0};
  }
  *tag = t;
  *content = Reader(cur_, cur_ + length, base_);
  cur_ += length;
  return Error{};
}

// On a tag mismatch the element has been consumed and `*content` is set; the error points at the
// element's first byte.
Error Reader::ExpectSlow(uint8_t tag, Reader* content) {
  const size_t start = offset();
  uint8_t got = 0;
  Error e = ReadElementSlow(&got, content);
  if (!e.ok()) return e;
  if (got != tag) return Error{Code::kUnexpectedTag, start, got};
  return Error{};
}

namespace {

// Reads the content as a two's-complement number into 64 bits, allowing
// redundant leading sign bytes but nothing that does not fit `max_bytes`
// significant bytes. Sets `*negative` from the sign bit.
Error ReadTwosComplement(Reader content, size_t max_bytes, uint64_t* magnitude_bits,
                         bool* negative) {
  if (content.empty()) return content.Fail(Code::kEmptyInteger);
  const uint8_t* p = content.current();
  size_t n = content.remaining();
  const size_t start = content.offset();
  *negative = (p[0] & 0x80) != 0;
  const uint8_t fill = *negative ? 0xFF : 0x00;
  // Drop sign bytes that only repeat the sign of the byte after them.
  while (n > 1 && p[0] == fill && ((p[1] & 0x80) != 0) == *negative) {
    ++p;
    --n;
  }
  if (n > max_bytes) return Error{Code::kIntegerRange, start, 0};
  // Nine bytes fit 64 bits only as a zero sign byte before the value.
  if (n > 8 && p[0] != 0x00) return Error{Code::kIntegerRange, start, 0};
  // Starting from all ones extends the sign of a short negative number: the single byte FE gives
  // -2.
  uint64_t v = *negative ? ~uint64_t{0} : 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  *magnitude_bits = v;
  return Error{};
}

}  // namespace

Error ReadInt32(Reader content, int32_t* value) {
  uint64_t bits = 0;
  bool negative = false;
  Error e = ReadTwosComplement(content, 4, &bits, &negative);
  if (!e.ok()) return e;
  *value = static_cast<int32_t>(static_cast<uint32_t>(bits));
  return Error{};
}

// Accepts -2^31 up to 2^32 - 1; five bytes are allowed because 4294967295 is sent as 00 FF FF FF
// FF. It is stored as -1, so `*value` alone does not tell the two apart.
Error ReadInteger32BitsSlow(Reader content, int32_t* value) {
  uint64_t bits = 0;
  bool negative = false;
  Error e = ReadTwosComplement(content, 5, &bits, &negative);
  if (!e.ok()) return e;
  const bool fits = negative ? static_cast<int64_t>(bits) >= INT32_MIN : bits <= UINT32_MAX;
  if (!fits) return content.Fail(Code::kIntegerRange);
  *value = static_cast<int32_t>(static_cast<uint32_t>(bits));
  return Error{};
}

Error ReadUnsigned(Reader content, int bits, uint64_t* value) {
  uint64_t raw = 0;
  bool negative = false;
  // A non-negative value of `bits` bits needs one more byte for the sign.
  const size_t max_bytes = static_cast<size_t>(bits) / 8 + 1;
  Error e = ReadTwosComplement(content, max_bytes, &raw, &negative);
  if (!e.ok()) return e;
  if (negative) return content.Fail(Code::kIntegerRange);
  // Five bytes can still exceed 32 bits: 01 00 00 00 00 leaves 1 after the shift and is refused.
  // The test for 64 comes first because shifting by the full width is undefined.
  if (bits < 64 && (raw >> bits) != 0) return content.Fail(Code::kIntegerRange);
  *value = raw;
  return Error{};
}

// Has to agree with the form AppendLength writes: 127 takes one byte, 200 takes two (81 C8), 300
// takes three (82 01 2C).
size_t LengthSize(size_t length) {
  size_t n = 1;
  if (length >= 0x80) {
    for (size_t v = length; v != 0; v >>= 8) ++n;
  }
  return n;
}

void AppendLength(std::vector<uint8_t>& out, size_t length) {
  if (length < 0x80) {
    out.push_back(static_cast<uint8_t>(length));
    return;
  }
  uint8_t bytes[sizeof(size_t)];
  size_t n = 0;
  // Collects the bytes lowest first; they are then written out in reverse, since BER puts the
  // highest first.
  for (size_t v = length; v != 0; v >>= 8) bytes[n++] = static_cast<uint8_t>(v);
  out.push_back(static_cast<uint8_t>(0x80 | n));
  while (n > 0) out.push_back(bytes[--n]);
}

void AppendInt32(std::vector<uint8_t>& out, uint8_t tag, int32_t value) {
  // Shortest two's-complement form: drop leading bytes that repeat the sign.
  uint8_t bytes[4];
  const uint32_t u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(u >> (24 - 8 * i));
  int first = 0;
  // Stopping at 3 keeps one byte, so 0 is written as 00. 128 keeps 00 80, while -1 shrinks to FF.
  while (first < 3 && ((bytes[first] == 0x00 && !(bytes[first + 1] & 0x80)) ||
                       (bytes[first] == 0xFF && (bytes[first + 1] & 0x80)))) {
    ++first;
  }
  out.push_back(tag);
  out.push_back(static_cast<uint8_t>(4 - first));
  out.insert(out.end(), bytes + first, bytes + 4);
}

void AppendOctetString(std::vector<uint8_t>& out, std::string_view bytes) {
  out.push_back(kOctetString);
  AppendLength(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void AppendNull(std::vector<uint8_t>& out) {
  out.push_back(kNull);
  out.push_back(0x00);
}

// Returns the index where the content starts, not a pointer, because the vector may reallocate as
// it grows. The zero is a placeholder for the length.
size_t BeginElement(std::vector<uint8_t>& out, uint8_t tag) {
  out.push_back(tag);
  out.push_back(0x00);
  return out.size();
}

// `still_to_come` counts content bytes the caller will append after this call. Close inner
// elements first, since their length bytes belong to the outer length.
void EndElement(std::vector<uint8_t>& out, size_t begin, size_t still_to_come) {
  const size_t length = out.size() - begin + still_to_come;
  if (length < 0x80) {
    out[begin - 1] = static_cast<uint8_t>(length);
    return;
  }
  uint8_t header[1 + sizeof(size_t)];
  size_t n = 0;
  for (size_t v = length; v != 0; v >>= 8) ++n;
  header[0] = static_cast<uint8_t>(0x80 | n);
  for (size_t i = 0; i < n; ++i) header[1 + i] = static_cast<uint8_t>(length >> (8 * (n - 1 - i)));
  // The placeholder holds one byte; the long form needs n more.
  out[begin - 1] = header[0];
  // Inserting moves the content back by n bytes, so indexes at or after `begin` go stale, while
  // those of enclosing elements stay valid. For 200 bytes the placeholder becomes 81 and C8 is
  // inserted.
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(begin), header + 1, header + 1 + n);
}

}  // namespace snmp::ber
