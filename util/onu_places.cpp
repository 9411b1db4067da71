/*
 * Drops from an authorisation list, in place, the rows whose position does not fit, with a note
 * for each, and on request the repeats, without one.
 */
#include "util/onu_places.h"

#include <unordered_set>
#include <utility>

#include "oltclient/utils.h"
#include "util/messages.h"
#include "util/onu_identity.h"

namespace util {

bool FitsPositionIndex(const oltclient::Auth& onu) {
  if (onu.Slot < 1 || onu.Slot > kMaxPlaceSlot || onu.Pon < 1 || onu.Pon > kMaxPlacePon ||
      onu.OnuID < 1 || onu.OnuID > kMaxPlaceOnu) {
    return false;
  }
  // Within those ranges the fields do not overlap, so the index they pack
  // unpacks to them again.
  return onu.Oid == oltclient::PositionToOid(onu.Slot, onu.Pon, onu.OnuID, 0);
}

EscapedText PlaceLeftOutNote(const oltclient::Auth& onu, size_t row) {
  return msg::PlaceLeftOut(onu.Slot, onu.Pon, onu.OnuID, row,
                           onu.Mac.empty() ? std::string() : OnuIdentity(MacOf(onu.Mac)));
}

std::vector<core::Status> KeepCountedPlaces(std::vector<oltclient::Auth>& list,
                                            bool mayRepeat) {
  std::vector<core::Status> notes;
  std::unordered_set<uint32_t> seen;
  if (mayRepeat) seen.reserve(list.size());
  size_t kept = 0;
  for (size_t k = 0; k < list.size(); ++k) {
    oltclient::Auth& onu = list[k];
    // Checked before `seen`, so a row left out never claims its Oid from a later row that fits.
    if (!FitsPositionIndex(onu)) {
      notes.push_back(core::Status::Error(core::Code::kDecode, PlaceLeftOutNote(onu, k + 1).str()));
      continue;
    }
    if (mayRepeat && !seen.insert(onu.Oid).second) continue;  // a place already counted
    // `kept` never passes k, so a move overwrites only rows already dealt with: of three rows with
    // the second dropped, the third moves to index 1. The test spares a row a move onto itself.
    if (kept != k) list[kept] = std::move(onu);
    ++kept;
  }
  list.resize(kept);
  return notes;
}

}  // namespace util
