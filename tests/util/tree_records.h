// Status and authorisation records for the tree, report and capture tests.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "oltclient/fiberhome.h"
#include "oltclient/utils.h"
#include "util/status_tree.h"

namespace util {

namespace testing_records {

inline oltclient::OnuOnlineStatus Onu(uint8_t slot, uint8_t pon, uint16_t onu, uint32_t online) {
  oltclient::OnuOnlineStatus s;
  s.Slot = slot;
  s.Pon = pon;
  s.OnuId = onu;
  s.OIDNumber = oltclient::PositionToOid(slot, pon, onu, 0);
  s.Online = online;
  return s;
}

// The authorisation row of an ONU, its position index made from its place.
inline oltclient::Auth Authorised(uint32_t slot, uint32_t pon, uint32_t onu,
                                  std::string mac = "") {
  oltclient::Auth a;
  a.Slot = slot;
  a.Pon = pon;
  a.OnuID = onu;
  a.Mac = std::move(mac);
  a.Oid = oltclient::PositionToOid(slot, pon, onu, 0);
  return a;
}

inline auto Fields(const oltclient::OnuOnlineStatus& s) {
  return std::make_tuple(s.Slot, s.Pon, s.OnuId, s.OIDNumber, s.Online);
}

// A sorted tree holding `records`, filed in list order.
inline OltOnlineStatus SortedTree(const std::vector<oltclient::OnuOnlineStatus>& records) {
  OltOnlineStatus olt;
  for (const auto& r : records) olt.put(r);
  olt.sort();
  return olt;
}

}  // namespace testing_records

}  // namespace util
