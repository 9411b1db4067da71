// The production Olt: each reading is the library's query (AuthGetList,
// OnuGetStatus, OnuGetSignal, OltGetHealth) on a Fiberhome client, the
// process-wide `Default` unless another is given.
#pragma once

#include "oltclient/fiberhome.h"
#include "oltclient/olt.h"

namespace oltclient {

class FiberhomeOlt final : public Olt {
 public:
  // Reads the OLT of `settings` through `client`, which it uses only inside
  // its readings and must outlive it.
  explicit FiberhomeOlt(OltSettings settings, Fiberhome& client = Default());

  // Each reading first puts the settings on the client: target, port,
  // community and time-out from `settings`, SNMP v2c, at most
  // kOidsPerRequest (90) OIDs a GET. The client's other fields, its
  // `Support` among them, stay as they are.
  QueryResult<std::vector<Auth>> ReadAuthList() override;
  QueryResult<std::vector<OnuOnlineStatus>> ReadStatus(const std::vector<uint32_t>& ids) override;
  core::Result<std::vector<OnuSignal>> ReadSignal() override;
  core::Result<OltHealth> ReadHealth() override;

  const OltSettings& settings() const { return settings_; }

 private:
  // Puts the settings on the client, as each reading does first.
  Fiberhome& Configured();

  const OltSettings settings_;
  Fiberhome& client_;
};

}  // namespace oltclient
