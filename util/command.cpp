#include "util/command.h"

#include <chrono>

#include "console/console.h"
#include "log/log.h"
#include "options/flagset.h"
#include "options/quote.h"
#include "util/capture.h"
#include "util/filenames.h"

namespace {

constexpr auto kFreshness = std::chrono::seconds(300);
// A stamp further ahead than this was made under a clock that has since
// been set back; honouring it would hold off every capture until that date.
constexpr auto kFutureTolerance = std::chrono::seconds(60);
// Three freshness windows: a report this old was not refreshed by the
// captures that should have run since, and is no current reading.
constexpr auto kReportMaxAge = std::chrono::minutes(15);
// No report document comes near this size; a bigger file is no report.
constexpr size_t kReportMaxBytes = 1 << 20;

struct CommandLine {
  std::string address;
  std::string community;
  std::string tipo;
  int32_t slot = -1;
};

// Parses the options; on failure or a request for help prints what the user
// needs and ends the process with status 2.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  options::FlagSet flags(args.empty() ? std::string() : args[0]);
  flags.String("address", &line.address, "127.0.0.1", "IP address");
  flags.String("community", &line.community, "wenk", "SNMP Community");
  flags.String("type", &line.tipo, "onlineslot",
               "Returns series containing PONNumber and Total Online");
  flags.Int("slot", &line.slot, -1, "Slot Number. Required for -type[onlineslot|onlineolt]");

  const std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
  switch (flags.Parse(rest)) {
    case options::FlagSet::Outcome::Parsed:
      return line;
    case options::FlagSet::Outcome::HelpRequested:
      console::WriteErr(flags.Usage());
      console::Exit(2);
    case options::FlagSet::Outcome::Failed:
      console::WriteErr(flags.Message() + "\n" + flags.Usage());
      console::Exit(2);
  }
  console::Exit(2);
}

// The address becomes part of file names: one that could name another
// directory is refused before any file is touched.
void RefuseUnsafeAddress(const std::string& address) {
  if (!AddressIsSafeForFileNames(address)) {
    logging::Fatal("-address value=" + options::Quote(address) + " is invalid");
  }
}

// The per-slot kinds take slots 1 to 16 only; the check comes before any
// file is touched.
void RefuseSlotOutsideRange(const CommandLine& line) {
  if (line.slot < 1 || line.slot > 16) {
    logging::Fatal("-slot value=" + std::to_string(line.slot) + " is invalid " +
                   options::Escape(line.address));
  }
}

}  // namespace

bool needRunOlt(const std::string& ip, const files::FileSystem& fs, const clk::Clock& clock) {
  auto modified = fs.ModificationTime(filenameLock(ip));
  if (!modified.ok()) return true;
  const clk::TimePoint now = clock.Now();
  if (modified.value() > now + kFutureTolerance) return true;
  return !(modified.value() > now - kFreshness);
}

bool needRunOlt(const std::string& ip) {
  return needRunOlt(ip, files::RealFileSystem(), clk::SystemClock());
}

void readFile(const std::string& filename, const files::FileSystem& fs, const clk::Clock& clock) {
  files::ReadOutcome read = fs.ReadAll(filename, kReportMaxBytes);
  std::string out;
  if (read.content.ok()) {
    const auto age = clock.Now() - read.content.value().modified;
    if (age > kReportMaxAge) {
      const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(age).count();
      logging::Fatal("Relatório " + options::Escape(filename) + " desatualizado há " +
                     std::to_string(minutes) + " minutos");
    }
    out = std::move(read.content.value().bytes);
  } else if (read.failure == files::ReadFailure::kTooLarge) {
    logging::Log("Relatório " + options::Escape(filename) + " maior que " +
                 std::to_string(kReportMaxBytes) + " bytes");
  }
  out.push_back('\n');
  if (!console::WriteOut(out)) logging::Fatal("Erro escrevendo o relatório na saída padrão");
}

void readFile(const std::string& filename) {
  readFile(filename, files::RealFileSystem(), clk::SystemClock());
}

int RunSensorCommand(const std::vector<std::string>& args) {
  const CommandLine line = ParseCommandLine(args);
  if (line.tipo == "onlineslot") {
    RefuseSlotOutsideRange(line);
    RefuseUnsafeAddress(line.address);
    if (needRunOlt(line.address)) captureData(line.address, line.community);
    readFile(filenameOnlineSlot(line.address, line.slot));
  } else if (line.tipo == "onlineolt") {
    RefuseUnsafeAddress(line.address);
    if (needRunOlt(line.address)) captureData(line.address, line.community);
    readFile(filenameOnlineOlt(line.address));
  } else if (line.tipo == "statusslot") {
    RefuseSlotOutsideRange(line);
    RefuseUnsafeAddress(line.address);
    if (needRunOlt(line.address)) captureData(line.address, line.community);
    readFile(filenameStatusSlot(line.address, line.slot));
  } else if (line.tipo == "statusolt") {
    RefuseUnsafeAddress(line.address);
    if (needRunOlt(line.address)) captureData(line.address, line.community);
    readFile(filenameStatusOlt(line.address));
  }
  return 0;
}
