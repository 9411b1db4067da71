#include "bench/agent/synthetic_olt.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "bench/agent/encode.h"
#include "snmp/ber.h"

namespace bench {
namespace {

// Type codes of the authorisation table: known models and one code that the
// model table lacks.
constexpr int32_t kTypeCodes[] = {262, 268, 269, 270, 271, 9999};

// Mostly ONLINE, with every other code mixed in.
constexpr int32_t kStatusCycle[] = {1, 1, 3, 1, 1, 0, 1, 1, 2, 1, 1, 4, 1, 1, 3, 1, 9};

// A step through the grid that visits every place once: coprime with n.
uint32_t Stride(uint32_t n) {
  for (uint32_t s : {2654435761u % (n ? n : 1), 40503u, 977u, 131u, 7u, 3u}) {
    if (s > 1 && s < n && std::gcd(s, n) == 1) return s;
  }
  return 1;
}

std::string Mac(uint32_t r) {
  // 00:0a:5a and three bytes of the row: a NUL now and then, on purpose.
  return std::string("\x00\x0a\x5a", 3) + static_cast<char>(r >> 16) +
         static_cast<char>(r >> 8) + static_cast<char>(r);
}

std::string Password(uint32_t r) {
  std::string text = "FHTT" + std::to_string(100000 + r);
  // Some OLTs pad the password field with NULs.
  if (r % 4 == 0) return std::string(2, '\0') + text + std::string(3, '\0');
  return text;
}

}  // namespace

bool OidLess(std::span<const uint32_t> a, std::span<const uint32_t> b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

bool ParseOid(std::string_view text, std::vector<uint32_t>* arcs) {
  arcs->clear();
  if (!text.empty() && text[0] == '.') text.remove_prefix(1);
  if (text.empty()) return false;
  uint64_t v = 0;
  bool digits = false;
  for (char c : text) {
    if (c == '.') {
      if (!digits) return false;
      arcs->push_back(static_cast<uint32_t>(v));
      v = 0;
      digits = false;
    } else if (c >= '0' && c <= '9') {
      v = v * 10 + static_cast<uint64_t>(c - '0');
      if (v > 0xFFFFFFFFu) return false;
      digits = true;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  arcs->push_back(static_cast<uint32_t>(v));
  return true;
}

SyntheticOlt::SyntheticOlt(const OltShape& shape) : shape_(shape) {
  const uint32_t n = shape.size();
  const uint32_t stride = Stride(n);
  struct Row {
    uint32_t slot, pon, onu;
  };
  std::vector<Row> rows(n + 1);
  for (uint32_t r = 1; r <= n; ++r) {
    const uint32_t place = static_cast<uint32_t>((uint64_t{r - 1} * stride) % n);
    rows[r] = {place / (shape.pons * shape.onus) + 1, (place / shape.onus) % shape.pons + 1,
               place % shape.onus + 1};
  }

  names_.reserve(size_t{n} * 9);
  arcs_.reserve(size_t{n} * 9 * 14);
  bindings_.reserve(size_t{n} * 9 * 32);
  std::vector<uint32_t> name(std::begin(kAuthTableArcs), std::end(kAuthTableArcs));
  name.push_back(0);  // column
  name.push_back(0);  // row
  for (uint32_t column = 1; column <= 7; ++column) {
    name[name.size() - 2] = column;
    for (uint32_t r = 1; r <= n; ++r) {
      name.back() = r;
      const Row& row = rows[r];
      switch (column) {
        case 1: AddInteger(name, static_cast<int32_t>(r)); break;
        case 2: AddInteger(name, static_cast<int32_t>(row.slot)); break;
        case 3: AddInteger(name, static_cast<int32_t>(row.pon)); break;
        case 4: AddInteger(name, static_cast<int32_t>(row.onu)); break;
        case 5: AddInteger(name, kTypeCodes[r % std::size(kTypeCodes)]); break;
        case 6: AddBytes(name, Mac(r)); break;
        case 7: AddBytes(name, Password(r)); break;
      }
    }
  }

  std::vector<uint32_t> positions;
  positions.reserve(n);
  for (uint32_t r = 1; r <= n; ++r) {
    positions.push_back((rows[r].slot << 25) + (rows[r].pon << 19) + (rows[r].onu << 8));
  }
  std::sort(positions.begin(), positions.end());

  // The receive-power column (it comes before the status column in OID
  // order): hundredths of a dBm, one in 97 far out of range.
  name.assign(std::begin(kRxPowerColumnArcs), std::end(kRxPowerColumnArcs));
  name.push_back(0);
  for (uint32_t position : positions) {
    name.back() = position;
    const uint32_t mix = (position >> 8) * 2654435761u;
    AddInteger(name, mix % 97 == 0 ? -32768 : -1500 - static_cast<int32_t>(mix % 1400));
  }

  // The status column, by position index.
  name.assign(std::begin(kStatusColumnArcs), std::end(kStatusColumnArcs));
  name.push_back(0);
  for (size_t k = 0; k < positions.size(); ++k) {
    name.back() = positions[k];
    // Spread the codes over slots and PONs, not only along the ONU numbers.
    const uint32_t mix = positions[k] ^ (positions[k] >> 19) ^ (positions[k] >> 25);
    const int32_t code = kStatusCycle[(mix >> 8) % std::size(kStatusCycle)];
    if (code == 1) ++online_;
    AddInteger(name, code);
  }

  for (size_t i = 1; i < names_.size(); ++i) {
    if (!OidLess(Name(i - 1), Name(i))) throw std::logic_error("synthetic OLT out of OID order");
  }
}

size_t SyntheticOlt::Find(std::span<const uint32_t> name) const {
  const size_t i = Successor(name);
  // Successor skips an exact match: step back to see whether it was there.
  if (i > 0) {
    auto prev = Name(i - 1);
    if (std::equal(prev.begin(), prev.end(), name.begin(), name.end())) return i - 1;
  }
  return names_.size();
}

size_t SyntheticOlt::Successor(std::span<const uint32_t> name) const {
  size_t lo = 0, hi = names_.size();
  while (lo < hi) {  // first entry whose name is greater than `name`
    const size_t mid = lo + (hi - lo) / 2;
    if (OidLess(name, Name(mid))) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

void SyntheticOlt::AddInteger(std::span<const uint32_t> name, int32_t value) {
  std::vector<uint8_t> element;
  snmp::ber::AppendInt32(element, snmp::ber::kInteger, value);
  Add(name, element);
}

void SyntheticOlt::AddBytes(std::span<const uint32_t> name, std::string_view bytes) {
  std::vector<uint8_t> element;
  snmp::ber::AppendOctetString(element, bytes);
  Add(name, element);
}

void SyntheticOlt::Add(std::span<const uint32_t> name, const std::vector<uint8_t>& value_element) {
  Entry e;
  e.arc_begin = static_cast<uint32_t>(arcs_.size());
  e.arc_count = static_cast<uint32_t>(name.size());
  arcs_.insert(arcs_.end(), name.begin(), name.end());
  std::vector<uint8_t> binding;
  AppendBinding(binding, name, value_element);
  e.binding_begin = static_cast<uint32_t>(bindings_.size());
  e.binding_size = static_cast<uint32_t>(binding.size());
  bindings_.append(reinterpret_cast<const char*>(binding.data()), binding.size());
  names_.push_back(e);
}

}  // namespace bench
