// The online report documents of one worked example, byte for byte, and the
// pieces to build the expected documents of other trees.
#pragma once

#include <string>
#include <string_view>

#include "tree_records.h"
#include "util/status_tree.h"

namespace util {

namespace online_documents {

inline const std::string kHead = "<?xml version=\"1.0\"?><prtg>";

// One <result> element with the unit every online document uses.
inline std::string Channel(const std::string& name, int value) {
  return "<result><channel>" + name + "</channel><value>" + std::to_string(value) +
         "</value><unit>Custom</unit><customUnit>ONUs</customUnit></result>";
}

// Slot 1: PON 1 with codes 1, 1, 3 and PON 12 with code 1, filed out of order.
inline OltOnlineStatus WorkedExample() {
  using testing_records::Onu;
  return testing_records::SortedTree(
      {Onu(1, 12, 1, 1), Onu(1, 1, 1, 1), Onu(1, 1, 2, 3), Onu(1, 1, 3, 1)});
}

// Written out whole, not built from Channel, so that a fault shared by
// Channel and the code under test cannot hide.
inline constexpr std::string_view kWorkedExampleSlot1 =
    "<?xml version=\"1.0\"?><prtg><result><channel>Total</channel><value>3</value><unit>Custom"
    "</unit><customUnit>ONUs</customUnit></result><result><channel>Pon 01</channel><value>2"
    "</value><unit>Custom</unit><customUnit>ONUs</customUnit></result><result><channel>Pon 12"
    "</channel><value>1</value><unit>Custom</unit><customUnit>ONUs</customUnit></result>"
    "</prtg>";
inline constexpr std::string_view kWorkedExampleOlt =
    "<?xml version=\"1.0\"?><prtg><result><channel>Total</channel><value>3</value><unit>Custom"
    "</unit><customUnit>ONUs</customUnit></result><result><channel>Slot 01</channel><value>3"
    "</value><unit>Custom</unit><customUnit>ONUs</customUnit></result></prtg>";
// The per-OLT document of an empty tree, the only document it yields.
inline constexpr std::string_view kEmptyOlt =
    "<?xml version=\"1.0\"?><prtg><result><channel>Total</channel><value>0</value><unit>Custom"
    "</unit><customUnit>ONUs</customUnit></result></prtg>";

static_assert(kWorkedExampleSlot1.size() == 351);
static_assert(kWorkedExampleOlt.size() == 246);
static_assert(kEmptyOlt.size() == 139);

}  // namespace online_documents

}  // namespace util
