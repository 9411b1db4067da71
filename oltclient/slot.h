// Code-to-name tables of an OLT's slots: the card type of a slot and the
// class of a PON port's optical module. Constant and thread safe (see
// code_table.h); look a code up with e.g. SlotType.Lookup(514).
#pragma once

#include <cstdint>

#include "oltclient/code_table.h"

namespace oltclient {

// Card type of a slot (0 "EMPTY", 514 "EC8B", ...).
extern const CodeTable<int32_t> SlotType;
// Class of a PON port's optical module (1 "UNKN" to 12 "ABSENT").
extern const CodeTable<int32_t> PonOpticalType;

}  // namespace oltclient
