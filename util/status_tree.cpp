#include "util/status_tree.h"

#include <algorithm>
#include <utility>

namespace util {

// Both lookups are linear scans: an OLT has a few dozen slots and PONs at
// most, so a scan beats any index.

void SlotOnlineStatus::put(oltclient::OnuOnlineStatus a) {
  auto pon = std::find_if(Pon.begin(), Pon.end(),
                          [&](const PonOnlineStatus& p) { return p.PonNumber == a.Pon; });
  if (pon == Pon.end()) {
    Pon.push_back(PonOnlineStatus{a.Pon, {}});
    pon = Pon.end() - 1;
  }
  pon->Onu.push_back(std::move(a));
}

void SlotOnlineStatus::sort() {
  std::sort(Pon.begin(), Pon.end(), [](const PonOnlineStatus& x, const PonOnlineStatus& y) {
    return x.PonNumber < y.PonNumber;
  });
}

void OltOnlineStatus::put(oltclient::OnuOnlineStatus a) {
  auto slot = std::find_if(Slot.begin(), Slot.end(),
                           [&](const SlotOnlineStatus& s) { return s.SlotNumber == a.Slot; });
  if (slot == Slot.end()) {
    Slot.push_back(SlotOnlineStatus{a.Slot, {}});
    slot = Slot.end() - 1;
  }
  slot->put(std::move(a));
}

void OltOnlineStatus::sort() {
  std::sort(Slot.begin(), Slot.end(), [](const SlotOnlineStatus& x, const SlotOnlineStatus& y) {
    return x.SlotNumber < y.SlotNumber;
  });
  for (SlotOnlineStatus& slot : Slot) slot.sort();
}

}  // namespace util
