#include "util/capture.h"

#include <chrono>
#include <vector>

#include "clock/clock.h"
#include "files/files.h"
#include "log/log.h"
#include "oltclient/auth.h"
#include "oltclient/batch_reader.h"
#include "oltclient/fiberhome.h"
#include "oltclient/onu.h"
#include "util/filenames.h"
#include "util/lock_stamp.h"
#include "util/report.h"
#include "util/state_report.h"
#include "util/status_tree.h"

namespace util {

namespace {

// A temporary file lives for the moment between a write and its rename; one
// this old belongs to a process that was killed in between.
constexpr auto kTemporaryMaxAge = std::chrono::minutes(10);

// Stamps the lock file first, before the OLT is contacted, so that the other
// sensors of this OLT print the stored reports instead of reading it too.
// The stamp replaces the file like a report does: a failed write leaves the
// old stamp (or none), and a link at the lock file's name is not followed.
void StampLockFile(const OltFiles& target, files::FileSystem& fs, const clk::Clock& clock) {
  const std::string datasign = FormatLockStamp(clock.ToLocal(clock.Now()));
  if (!fs.Replace(target.filenameLock(), datasign).ok()) {
    logging::Log("Erro gerando arquivo de lock");
  }
}

void ConfigureSnmp(oltclient::Fiberhome& olt, const std::string& target,
                   const std::string& community) {
  olt.Snmp.Target = target;
  olt.Snmp.Port = 161;
  olt.Snmp.Community = community;
  olt.Snmp.Version = snmp::kVersion2c;
  olt.Snmp.Timeout = std::chrono::seconds(30);
  olt.Snmp.MaxOids = static_cast<int32_t>(oltclient::kOidsPerRequest);
  // One socket for the whole capture: every batch still starts its request
  // IDs at a new random value, but no batch opens a socket of its own.
  olt.Snmp.ShareSocket = true;
}

// Closes the capture's socket however the capture ends.
class SharedSocketGuard {
 public:
  explicit SharedSocketGuard(snmp::Client& client) : client_(client) {}
  ~SharedSocketGuard() { snmp::CloseSharedSocket(client_); }
  SharedSocketGuard(const SharedSocketGuard&) = delete;
  SharedSocketGuard& operator=(const SharedSocketGuard&) = delete;

 private:
  snmp::Client& client_;
};

}  // namespace

void captureData(const OltFiles& target, const std::string& community) {
  files::FileSystem& fs = files::RealFileSystem();
  const clk::Clock& clock = clk::SystemClock();
  StampLockFile(target, fs, clock);
  fs.RemoveTemporariesOlderThan(clock.Now() - kTemporaryMaxAge);

  oltclient::Fiberhome& olt = oltclient::Default();
  ConfigureSnmp(olt, target.address(), community);
  const SharedSocketGuard socket_guard(olt.Snmp);

  auto autlist = oltclient::AuthGetList(olt);
  if (!autlist.ok()) logging::Fatal("Erro capturando AuthList");

  std::vector<uint32_t> statuslist;
  statuslist.reserve(autlist.value().size());
  for (const oltclient::Auth& onu : autlist.value()) statuslist.push_back(onu.Oid);
  autlist = std::vector<oltclient::Auth>();  // only the positions are needed from here on

  // Without the status of the ONUs every count would read 0: keep the stored
  // reports rather than overwrite them with a reading that never happened.
  auto status = oltclient::OnuGetStatus(olt, statuslist);
  if (!status.ok()) logging::Fatal("Erro capturando status das ONUs");

  OltOnlineStatus tree;
  for (const oltclient::OnuOnlineStatus& record : status.value()) tree.put(record);
  tree.sort();
  writeReports(target, tree);
  writeStateReports(target, tree);
}

}  // namespace util
