// The capture run: reads the whole OLT once and rewrites the report files of
// its address. A failure is passed back with what the command shows of it;
// nothing here ends the process or writes to standard output.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "clock/clock.h"
#include "core/result.h"
#include "files/files.h"
#include "oltclient/fiberhome.h"
#include "util/filenames.h"

namespace util {

// Writes `file` whole (files::FileSystem::Replace) with the local time of
// clock.Now() (FormatLockStamp). On failure the error text is the log
// message "<failure> <file>: <reason>", the file name and the reason escaped
// as in every log line.
core::Status StampFile(const std::string& file, std::string_view failure, files::FileSystem& fs,
                       const clk::Clock& clock);

// Whether the capture that `stamp` holds off is due: the stamp cannot be
// looked up, it was made more than `window` ago, or it lies more than a
// minute ahead of clock.Now() (made under a clock that has since been set
// back; honouring it would hold off every capture until that date).
bool StampDue(const std::string& stamp, clk::TimePoint::duration window,
              const files::FileSystem& fs, const clk::Clock& clock);

// Stamps the lock file of `target` with the local time of clock.Now()
// (FormatLockStamp), replacing it whole (files::FileSystem::Replace). It
// comes first, before the OLT is contacted, so that the other sensors of this
// OLT print the stored reports instead of reading it too. On failure the
// error text is the log message "Erro gerando arquivo de lock <file>:
// <reason>", the file name and the reason escaped as in every log line.
core::Status StampLockFile(const OltFiles& target, files::FileSystem& fs, const clk::Clock& clock);

// Why a capture run failed. `message` is the log line's text, as the sensor
// has always logged it ("Erro capturando AuthList", "OID Não encontrado",
// "Erro capturando status das ONUs", ...); `text` is the error document's
// text: that message followed by the cause and the OLT's address. Both are
// escaped as log lines are (options::Escape), ready for
// ErrorDocumentForMessage.
struct CaptureFailure {
  std::string message;
  std::string text;
};

// The outcome a capture keeps in the file `outcome` (capture_outcome.h)
// around `read`, the reading and writing of its reports: "started" first,
// with the temporary files of killed runs removed, then "failed" with the
// text of the failure `read` returns, or "completed". Returns that failure.
std::optional<CaptureFailure> RunWithOutcome(
    const std::string& outcome, files::FileSystem& fs, const clk::Clock& clock,
    const std::function<std::optional<CaptureFailure>()>& read);

// Sets `olt` to read `target` with `community` as every capture does: SNMP
// v2c on port 161, 30 seconds a request, at most 90 OIDs a GET, and one
// socket for the whole capture (snmp::Client::ShareSocket).
void ConfigureSnmp(oltclient::Fiberhome& olt, const std::string& target,
                   const std::string& community);

// Closes the capture's one socket (snmp::CloseSharedSocket) however the
// capture ends.
class SharedSocketGuard {
 public:
  explicit SharedSocketGuard(snmp::Client& client) : client_(client) {}
  ~SharedSocketGuard() { snmp::CloseSharedSocket(client_); }
  SharedSocketGuard(const SharedSocketGuard&) = delete;
  SharedSocketGuard& operator=(const SharedSocketGuard&) = delete;

 private:
  snmp::Client& client_;
};

// Reads the OLT at target.address() with `community` and writes the files
// of `target`. Returns nothing when the reports were written (a report that
// could not be written is logged, and the others are written all the same),
// or the failure that left the stored reports as they were. A lock stamp
// that cannot be written is such a failure, before the OLT is contacted and
// before any other file is written. Once the stamp is written, the outcome
// file (filenameCaptureOutcome, capture_outcome.h) says "started", then
// "failed" with the failure's text, or "completed" once the last report is
// written; one that cannot be written is logged ("Erro gerando arquivo
// <file>: <reason>") and the capture goes on. After the reports the ONU
// history (onu_history.h, filenameOnuHistory) is replaced; one that was
// torn, foreign or future-dated is logged once ("ONU history <file> ignored
// (<why>): it starts again with this capture") and rebuilt, and one that
// cannot be written is logged likewise; neither fails the capture.
std::optional<CaptureFailure> captureData(const OltFiles& target, const std::string& community);

}  // namespace util
