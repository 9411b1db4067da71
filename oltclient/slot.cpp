/*
 * Defines the lookup tables that pair slot type and PON optical type codes with their names.
 */
#include "oltclient/slot.h"

namespace oltclient {
namespace {

constexpr auto kSlotTypeRows = SortedCodeRows<int32_t>({
    {0, "EMPTY"}, {514, "EC8B"}, {527, "GC8B"}, {550, "GCOB"}, {355, "HSWA"},
    {414, "HU2A"}, {415, "HU1A"}, {413, "GU6F"}, {741, "FAN"},
});

constexpr auto kPonOpticalTypeRows = SortedCodeRows<int32_t>({
    {1, "UNKN"}, {2, "B+"}, {3, "C+"}, {4, "B"}, {5, "PX20"}, {6, "PX20+"},
    {7, "PR30"}, {8, "PR20"}, {9, "PRX30"}, {10, "PRX20"}, {11, "INVALID"}, {12, "ABSENT"},
});

}  // namespace

// With constinit, the build fails unless the tables are constant-initialised, so static
// initialisers elsewhere can use them in any order.
constinit const CodeTable<int32_t> SlotType{kSlotTypeRows};
constinit const CodeTable<int32_t> PonOpticalType{kPonOpticalTypeRows};

}  // namespace oltclient
