/*
 * Implements the Olt readings by handing the library's query functions one borrowed client and
 * returning their results unchanged. Each reading writes the stored settings to that client before
 * its query starts, so whatever another user of the same client left there is overwritten.
 * Readings that share a client must therefore not overlap.
 */
#include "oltclient/fiberhome_olt.h"

#include <utility>

#include "oltclient/auth.h"
#include "oltclient/batch_reader.h"
#include "oltclient/onu.h"

namespace oltclient {

FiberhomeOlt::FiberhomeOlt(OltSettings settings, Fiberhome& client)
    : settings_(std::move(settings)), client_(client) {}

Fiberhome& FiberhomeOlt::Configured() {
  client_.Snmp.Target = settings_.address;
  client_.Snmp.Port = settings_.port;
  client_.Snmp.Community = settings_.community;
  client_.Snmp.Version = snmp::kVersion2c;
  client_.Snmp.Timeout = settings_.timeout;
  client_.Snmp.MaxOids = static_cast<int32_t>(kOidsPerRequest);
  return client_;
}

QueryResult<std::vector<Auth>> FiberhomeOlt::ReadAuthList() { return AuthGetList(Configured()); }

QueryResult<std::vector<OnuOnlineStatus>> FiberhomeOlt::ReadStatus(
    const std::vector<uint32_t>& ids) {
  return OnuGetStatus(Configured(), ids);
}

core::Result<std::vector<OnuSignal>> FiberhomeOlt::ReadSignal() {
  return OnuGetSignal(Configured());
}

core::Result<OltHealth> FiberhomeOlt::ReadHealth() { return OltGetHealth(Configured()); }

}  // namespace oltclient
