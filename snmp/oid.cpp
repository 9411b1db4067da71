#include "snmp/oid.h"

#include <charconv>

namespace snmp {
namespace {

constexpr uint64_t kMaxArc = 0xFFFFFFFFu;

// Splits dotted text into arcs one at a time.
class ArcScanner {
 public:
  explicit ArcScanner(std::string_view text) : text_(text) {
    if (!text_.empty() && text_[0] == '.') text_.remove_prefix(1);
  }
  bool done() const { return pos_ >= text_.size() && !expect_arc_; }

  // Reads the next arc; false on an empty arc, a non-digit or an overflow.
  bool Next(uint64_t* arc) {
    size_t begin = pos_;
    uint64_t v = 0;
    while (pos_ < text_.size() && text_[pos_] != '.') {
      char ch = text_[pos_];
      if (ch < '0' || ch > '9') return false;
      v = v * 10 + static_cast<uint64_t>(ch - '0');
      if (v > kMaxArc) return false;
      ++pos_;
    }
    if (pos_ == begin) return false;
    expect_arc_ = false;
    if (pos_ < text_.size()) {  // a dot: another arc must follow
      ++pos_;
      expect_arc_ = true;
    }
    *arc = v;
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  bool expect_arc_ = true;
};

void AppendSubIdentifier(std::vector<uint8_t>& out, uint64_t v) {
  uint8_t groups[10];
  size_t n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

bool AppendOidContent(std::vector<uint8_t>& out, std::string_view text) {
  ArcScanner arcs(text);
  uint64_t first = 0, second = 0;
  if (!arcs.Next(&first) || arcs.done() || !arcs.Next(&second)) return false;
  if (first > 2 || (first < 2 && second > 39)) return false;
  const uint64_t head = first * 40 + second;
  if (head > kMaxArc) return false;
  AppendSubIdentifier(out, head);
  while (!arcs.done()) {
    uint64_t arc = 0;
    if (!arcs.Next(&arc)) return false;
    AppendSubIdentifier(out, arc);
  }
  return true;
}

void AppendDecimal(std::string* text, uint64_t v) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
  (void)ec;  // 24 characters hold any 64-bit number
  text->push_back('.');
  text->append(digits, end);
}

}  // namespace

core::Status AppendOid(std::vector<uint8_t>& out, std::string_view text) {
  const size_t before = out.size();
  const size_t begin = ber::BeginElement(out, ber::kObjectIdentifier);
  if (!AppendOidContent(out, text)) {
    out.resize(before);
    return core::Status::Error("invalid OID \"" + std::string(text) + "\"");
  }
  ber::EndElement(out, begin);
  return core::Status::Ok();
}

ber::Error ReadOid(ber::Reader content, std::string* text) {
  if (content.empty()) return content.Fail(ber::Code::kBadObjectId);
  const uint8_t* p = content.current();
  const size_t n = content.remaining();
  if (text != nullptr) {
    text->clear();
    // At most four characters per content byte, plus the split first arc.
    text->reserve(n * 4 + 4);
  }
  bool first = true;
  for (size_t i = 0; i < n;) {
    const size_t start = i;
    if (p[i] == 0x80) return ber::Error{ber::Code::kBadObjectId, content.offset() + i, 0};
    uint64_t v = 0;
    for (;;) {
      if (i == n) return ber::Error{ber::Code::kBadObjectId, content.offset() + start, 0};
      const uint8_t b = p[i++];
      v = (v << 7) | (b & 0x7F);
      if (v > kMaxArc) return ber::Error{ber::Code::kIntegerRange, content.offset() + start, 0};
      if (!(b & 0x80)) break;
    }
    if (text == nullptr) continue;
    if (first) {
      const uint64_t head = v < 80 ? v / 40 : 2;
      AppendDecimal(text, head);
      AppendDecimal(text, v - head * 40);
      first = false;
    } else {
      AppendDecimal(text, v);
    }
  }
  return ber::Error{};
}

core::Result<std::string> CanonicalOid(std::string_view text) {
  std::vector<uint8_t> encoded;
  core::Status s = AppendOid(encoded, text);
  if (!s.ok()) return s;
  ber::Reader whole(encoded.data(), encoded.size());
  ber::Reader content;
  uint8_t tag = 0;
  whole.ReadElement(&tag, &content);
  std::string out;
  ReadOid(content, &out);
  return out;
}

int CompareOids(std::string_view a, std::string_view b) {
  if (!a.empty() && a[0] == '.') a.remove_prefix(1);
  if (!b.empty() && b[0] == '.') b.remove_prefix(1);
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t ai = a.find('.', i), bj = b.find('.', j);
    if (ai == std::string_view::npos) ai = a.size();
    if (bj == std::string_view::npos) bj = b.size();
    // Without leading zeros, a longer arc is a larger number.
    if (ai - i != bj - j) return ai - i < bj - j ? -1 : 1;
    int c = a.substr(i, ai - i).compare(b.substr(j, bj - j));
    if (c != 0) return c < 0 ? -1 : 1;
    i = ai + 1;
    j = bj + 1;
  }
  const bool a_left = i < a.size(), b_left = j < b.size();
  return a_left == b_left ? 0 : (a_left ? 1 : -1);
}

}  // namespace snmp
