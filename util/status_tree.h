// The ONU status tree of one capture run: the status records filed by slot
// and by PON, so that the report step can walk slots and PONs in ascending
// number order.
//
// Every node owns its children by value. After any series of put() calls:
// slot numbers are unique in Slot and PON numbers unique in each slot's Pon;
// every node holds at least one record; every record given to put() is
// stored exactly once, unchanged, under the PON and slot of its own numbers
// (records with the same position are all kept). Until sort(), slots and the
// PONs of a slot stand in the order in which their first record arrived;
// after sort() in ascending number order. Records under a PON always keep
// their order of arrival. Single-threaded; nothing here fails.
#pragma once

#include <cstdint>
#include <vector>

#include "oltclient/fiberhome.h"

namespace util {

struct PonOnlineStatus {
  uint8_t PonNumber = 0;
  std::vector<oltclient::OnuOnlineStatus> Onu;
};

struct SlotOnlineStatus {
  uint8_t SlotNumber = 0;
  std::vector<PonOnlineStatus> Pon;

  // Files `a` under the PON numbered a.Pon, appending that PON if it is new.
  // Does not look at a.Slot: OltOnlineStatus::put routes records to slots.
  void put(oltclient::OnuOnlineStatus a);
  // Sorts Pon by PonNumber, ascending.
  void sort();
};

struct OltOnlineStatus {
  std::vector<SlotOnlineStatus> Slot;

  // Files `a` under the slot numbered a.Slot, appending that slot if new.
  void put(oltclient::OnuOnlineStatus a);
  // Sorts Slot by SlotNumber, then the Pon of every slot, ascending.
  void sort();
};

}  // namespace util
