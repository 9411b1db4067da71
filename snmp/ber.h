// Basic Encoding Rules, as much of them as SNMP needs: single-byte tags,
// definite lengths (short or long form), INTEGER and unsigned application
// integers, NULL, OCTET STRING and constructed elements.
//
// Encoders append to a byte buffer. Decoding goes through a Reader over a
// bounded view: every read is checked against the view's end, and a nested
// element gets a Reader limited to its own content, so no length can reach
// past its container. Nothing here allocates on the decoding path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace snmp::ber {

// Tags of the universal types and of the SNMP application types.
inline constexpr uint8_t kInteger = 0x02;
inline constexpr uint8_t kOctetString = 0x04;
inline constexpr uint8_t kNull = 0x05;
inline constexpr uint8_t kObjectIdentifier = 0x06;
inline constexpr uint8_t kSequence = 0x30;
inline constexpr uint8_t kIpAddress = 0x40;
inline constexpr uint8_t kCounter32 = 0x41;
inline constexpr uint8_t kGauge32 = 0x42;
inline constexpr uint8_t kTimeTicks = 0x43;
inline constexpr uint8_t kOpaque = 0x44;
inline constexpr uint8_t kCounter64 = 0x46;
// The bit of a tag that marks a constructed element.
inline constexpr uint8_t kConstructed = 0x20;
// Exception values of a variable binding (context-specific, primitive, empty).
inline constexpr uint8_t kNoSuchObject = 0x80;
inline constexpr uint8_t kNoSuchInstance = 0x81;
inline constexpr uint8_t kEndOfMibView = 0x82;

// Why decoding stopped.
enum class Code : uint8_t {
  kOk,
  kTruncated,          // the data ends inside a tag or length field
  kPastContainer,      // a length reaches past the end of its container
  kIndefiniteLength,   // length byte 0x80: not allowed in SNMP
  kLengthTooLong,      // a long-form length of more than four bytes, or 0xFF
  kMultiByteTag,       // high tag number form (low five bits all set)
  kUnexpectedTag,      // a tag other than the one the structure requires
  kUnknownType,        // a binding value that is a constructed element
  kEmptyInteger,       // an integer with no content bytes
  kIntegerRange,       // an integer that does not fit its type
  kBadLength,          // a length the type does not allow (NULL, IpAddress...)
  kBadObjectId,        // an OBJECT IDENTIFIER that is empty or cut in a sub-identifier
  kTrailingBytes,      // bytes left over where none may remain
};

// A decoding result: kOk, or what went wrong at which byte of the datagram.
// (Sixteen bytes, so that it is returned in registers.)
struct Error {
  constexpr Error(Code c = Code::kOk, size_t at = 0, uint8_t t = 0) : offset(at), code(c), tag(t) {}

  size_t offset;  // from the start of the outermost view
  Code code;
  uint8_t tag;    // the offending tag for kUnexpectedTag / kUnknownType

  bool ok() const { return code == Code::kOk; }
};

// One line of text for `e`, e.g. "length runs past its container at byte 7".
std::string Describe(const Error& e);

class Reader {
 public:
  Reader() = default;
  Reader(const uint8_t* data, size_t size) : Reader(data, data + size, data) {}

  bool empty() const { return cur_ == end_; }
  size_t remaining() const { return static_cast<size_t>(end_ - cur_); }
  // The unread bytes.
  const uint8_t* current() const { return cur_; }
  // Position of the next unread byte within the outermost view.
  size_t offset() const { return static_cast<size_t>(cur_ - base_); }
  // Moves past `n` bytes (at most remaining()) that the caller has read
  // itself from current().
  void Skip(size_t n) { cur_ += n; }

  // Reads one element's tag and length, sets `*content` to a Reader limited to
  // the element's content and advances past the whole element.
  Error ReadElement(uint8_t* tag, Reader* content) {
    // Inline, the common element: a one-byte tag and a short length that
    // fits; anything else takes the full path.
    if (remaining() >= 2) {
      const uint8_t t = cur_[0];
      const uint8_t length = cur_[1];
      if ((t & 0x1F) != 0x1F && length < 0x80 && length <= remaining() - 2) {
        *tag = t;
        *content = Reader(cur_ + 2, cur_ + 2 + length, base_);
        cur_ += 2 + size_t{length};
        return Error{};
      }
    }
    return ReadElementSlow(tag, content);
  }
  // As ReadElement, but the element must carry `tag`.
  Error Expect(uint8_t tag, Reader* content) {
    if (remaining() >= 2 && cur_[0] == tag && (tag & 0x1F) != 0x1F) {
      const uint8_t length = cur_[1];
      if (length < 0x80 && length <= remaining() - 2) {
        *content = Reader(cur_ + 2, cur_ + 2 + length, base_);
        cur_ += 2 + size_t{length};
        return Error{};
      }
    }
    return ExpectSlow(tag, content);
  }
  // Fails with kTrailingBytes unless every byte has been read.
  Error ExpectEnd() const { return empty() ? Error{} : Fail(Code::kTrailingBytes); }

  Error Fail(Code code, uint8_t tag = 0) const { return Error{code, offset(), tag}; }

 private:
  Reader(const uint8_t* begin, const uint8_t* end, const uint8_t* base)
      : cur_(begin), end_(end), base_(base) {}
  Error ReadElementSlow(uint8_t* tag, Reader* content);
  Error ExpectSlow(uint8_t tag, Reader* content);

  // The unread bytes run from cur_ to end_; offsets count from base_, the
  // start of the outermost view.
  const uint8_t* cur_ = nullptr;
  const uint8_t* end_ = nullptr;
  const uint8_t* base_ = nullptr;
};

// Content decoders. `content` is the Reader that ReadElement gave for the
// element; all of it is consumed.
// A two's-complement integer that must fit a signed 32-bit value.
Error ReadInt32(Reader content, int32_t* value);
// A two's-complement integer in -2^31 .. 2^32 - 1, kept as its low 32 bits:
// agents send an unsigned 32-bit value of 2^31 or more as an INTEGER of five
// bytes with a leading zero, and its users take the 32 bits as unsigned.
Error ReadInteger32BitsSlow(Reader content, int32_t* value);
inline Error ReadInteger32Bits(Reader content, int32_t* value) {
  // Inline, the common integer: one to four bytes always fit.
  const size_t n = content.remaining();
  if (n - 1 < 4) {
    const uint8_t* p = content.current();
    uint32_t v = static_cast<uint32_t>(int32_t{static_cast<int8_t>(p[0])});
    for (size_t i = 1; i < n; ++i) v = (v << 8) | p[i];
    *value = static_cast<int32_t>(v);
    return Error{};
  }
  return ReadInteger32BitsSlow(content, value);
}
// A two's-complement integer that must lie in 0 .. 2^bits - 1 (bits 32 or 64).
Error ReadUnsigned(Reader content, int bits, uint64_t* value);

// Encoders. Each appends one whole element to `out`.
void AppendLength(std::vector<uint8_t>& out, size_t length);
// The bytes AppendLength writes for `length`.
size_t LengthSize(size_t length);
void AppendInt32(std::vector<uint8_t>& out, uint8_t tag, int32_t value);
void AppendOctetString(std::vector<uint8_t>& out, std::string_view bytes);
void AppendNull(std::vector<uint8_t>& out);

// An element whose length is known only once its content is written:
// BeginElement appends the tag and room for a short length and returns where
// the content starts; EndElement fixes the length up (moving the content when
// it needs the long form). With `still_to_come`, the content is what `out`
// holds past `begin` and that many bytes the caller appends next, so only
// what is written so far moves.
size_t BeginElement(std::vector<uint8_t>& out, uint8_t tag);
void EndElement(std::vector<uint8_t>& out, size_t begin, size_t still_to_come = 0);

}  // namespace snmp::ber
