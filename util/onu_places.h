// The places of the authorisation list that a capture counts. The OLT names
// each authorised ONU by its slot, PON and ONU number; the capture counts it
// by its position index (oltclient::PositionToOid), which holds slot 1 to
// 127, PON 1 to 63 and ONU 1 to 2047. A row outside them would be folded
// into another place (slot 200 counted as slot 72), and a place listed by
// two rows would be counted twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "oltclient/fiberhome.h"
#include "util/escaped_text.h"

namespace util {

inline constexpr uint32_t kMaxPlaceSlot = 127;
inline constexpr uint32_t kMaxPlacePon = 63;
inline constexpr uint32_t kMaxPlaceOnu = 2047;

// True when `onu`'s slot, PON and ONU number lie in the ranges above and its
// position index (Oid) is the one they make and unpacks to them.
bool FitsPositionIndex(const oltclient::Auth& onu);

// The note of a row left out (msg::PlaceLeftOut): "Autorização da ONU slot <s>, PON <p>, ONU <o>
// (linha <n> da lista, MAC <mac>) fora do índice de posição (slot 1 a 127,
// PON 1 a 63, ONU 1 a 2047): deixada fora das contagens"; the MAC part only
// when the row gave one; <n> counts from 1 in list order.
EscapedText PlaceLeftOutNote(const oltclient::Auth& onu, size_t row);

// Leaves in `list` (in its order) only the rows the capture counts: each
// that fits the position index, and of the rows that name one place the
// first. Every row left out for not fitting gives one note (core::Status,
// its text PlaceLeftOutNote), in list order; a repeated place gives none.
// `mayRepeat` false says the caller knows that no two rows name one place
// (it has the positions sorted already), which spares looking for them.
std::vector<core::Status> KeepCountedPlaces(std::vector<oltclient::Auth>& list,
                                            bool mayRepeat = true);

}  // namespace util
