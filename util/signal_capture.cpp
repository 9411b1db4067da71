#include "util/signal_capture.h"

#include "log/log.h"
#include "oltclient/signal.h"
#include "options/quote.h"
#include "util/capture.h"
#include "util/lock_stamp.h"
#include "util/signal_report.h"

namespace util {

namespace {

// As for the lock stamp: a stamp further ahead was made under a clock that
// has since been set back.
constexpr auto kFutureTolerance = std::chrono::minutes(1);
// A temporary file lives for the moment between a write and its rename.
constexpr auto kTemporaryMaxAge = std::chrono::minutes(10);
// No report document comes near this size; a bigger file is no report.
constexpr size_t kReportMaxBytes = 1 << 20;

std::string Minutes(clk::TimePoint::duration span) {
  return std::to_string(std::chrono::duration_cast<std::chrono::minutes>(span).count());
}

}  // namespace

bool needSignalCapture(const OltFiles& target, const files::FileSystem& fs,
                       const clk::Clock& clock) {
  const auto stamped = fs.ModificationTime(target.filenameSignalStamp());
  if (!stamped.ok()) return true;
  const clk::TimePoint now = clock.Now();
  if (stamped.value() > now + kFutureTolerance) return true;
  return stamped.value() <= now - kSignalWindow;
}

core::Result<std::string> ReadSignalReport(const std::string& filename,
                                           const files::FileSystem& fs, const clk::Clock& clock) {
  files::ReadOutcome read = fs.ReadAll(filename, kReportMaxBytes);
  if (!read.content.ok()) {
    if (read.failure == files::ReadFailure::kTooLarge) {
      logging::Log("Relatório " + options::Escape(filename) + " maior que " +
                   std::to_string(kReportMaxBytes) + " bytes");
    }
    return std::string();
  }
  const clk::TimePoint now = clock.Now();
  const clk::TimePoint written = read.content.value().modified;
  if (now - written > kSignalReportMaxAge) {
    return core::Status::Error("Relatório " + options::Escape(filename) + " desatualizado há " +
                               Minutes(now - written) + " minutos");
  }
  if (written > now + kFutureTolerance) {
    return core::Status::Error("Relatório " + options::Escape(filename) + " datado " +
                               Minutes(written - now) + " minutos no futuro");
  }
  return std::move(read.content.value().bytes);
}

core::Status captureSignal(const OltFiles& target, const std::string& community,
                           oltclient::Fiberhome& olt, files::FileSystem& fs,
                           const clk::Clock& clock) {
  const std::string stamp = target.filenameSignalStamp();
  const core::Status stamped = fs.Replace(stamp, FormatLockStamp(clock.ToLocal(clock.Now())));
  if (!stamped.ok()) {
    return core::Status::Error("Erro gerando arquivo de stamp do sinal " + options::Escape(stamp) +
                               ": " + options::Escape(stamped.text()));
  }
  fs.RemoveTemporariesOlderThan(clock.Now() - kTemporaryMaxAge);

  ConfigureSnmp(olt, target.address(), community);
  const auto onus = oltclient::OnuGetSignal(olt);
  if (!onus.ok()) {
    return core::Status::Error("Erro capturando o sinal óptico da OLT " +
                               options::Escape(target.address()) + ": " +
                               options::Escape(onus.error()));
  }
  writeSignalReports(target, onus.value(), fs);
  return core::Status::Ok();
}

}  // namespace util
