// A synthetic FiberHome OLT held in memory: the ONU authorisation table
// (index, slot, PON, ONU number, type, MAC and password columns), the ONU
// receive-power column and the ONU status column, as an ordered list of
// objects that a benchmark agent serves.
//
// Layout: `slots` slots of `pons` PONs of `onus` ONUs each, numbered from 1.
// Row r (1 .. n) of the authorisation table holds the ONU at place
// (r - 1) * stride mod n of that grid, so the walk order jumps across slots
// and PONs. Status codes are mixed (mostly 1, ONLINE); MACs and passwords
// carry NUL bytes now and then. Every ONU has a receive power; most are
// readings from -15.00 to -28.99 dBm, some are out of range (no reading).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The OLT's shape.
struct OltShape {
  uint32_t slots = 16;
  uint32_t pons = 16;
  uint32_t onus = 128;  // per PON

  uint32_t size() const { return slots * pons * onus; }
};

// Column OIDs, as arcs.
inline constexpr uint32_t kAuthTableArcs[] = {1, 3, 6, 1, 4, 1, 5875, 800, 3, 1, 4, 1};
inline constexpr uint32_t kStatusColumnArcs[] = {1, 3, 6, 1, 4, 1, 5875, 800, 3, 10, 1, 1, 11};
inline constexpr uint32_t kRxPowerColumnArcs[] = {1, 3, 6, 1, 4, 1, 5875, 800, 3, 9, 3, 3, 1, 6};

// Arc-by-arc order of two OIDs; a prefix comes first.
bool OidLess(std::span<const uint32_t> a, std::span<const uint32_t> b);

// Parses dotted decimal (leading dot allowed) into arcs. False on anything
// else, or on an arc beyond 32 bits.
bool ParseOid(std::string_view text, std::vector<uint32_t>* arcs);

class SyntheticOlt {
 public:
  explicit SyntheticOlt(const OltShape& shape);

  size_t object_count() const { return names_.size(); }
  // ONUs whose status code is 1.
  uint32_t online_count() const { return online_; }
  const OltShape& shape() const { return shape_; }

  // The object with exactly this name, or object_count().
  size_t Find(std::span<const uint32_t> name) const;
  // The first object whose name comes after `name`, or object_count().
  size_t Successor(std::span<const uint32_t> name) const;

  std::span<const uint32_t> Name(size_t i) const {
    return {arcs_.data() + names_[i].arc_begin, names_[i].arc_count};
  }
  // The whole encoded variable binding (SEQUENCE of name and value) of object i.
  std::string_view EncodedBinding(size_t i) const {
    return std::string_view(bindings_).substr(names_[i].binding_begin, names_[i].binding_size);
  }

 private:
  struct Entry {
    uint32_t arc_begin;
    uint32_t arc_count;
    uint32_t binding_begin;
    uint32_t binding_size;
  };

  void AddInteger(std::span<const uint32_t> name, int32_t value);
  void AddBytes(std::span<const uint32_t> name, std::string_view bytes);
  void Add(std::span<const uint32_t> name, const std::vector<uint8_t>& value_element);

  OltShape shape_;
  uint32_t online_ = 0;
  std::vector<uint32_t> arcs_;  // every name's arcs, back to back
  std::string bindings_;        // every encoded binding, back to back
  std::vector<Entry> names_;    // in OID order
};

}  // namespace bench
