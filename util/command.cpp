#include "util/command.h"

#include <chrono>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "log/log.h"
#include "options/flagset.h"
#include "options/quote.h"
#include "util/capture.h"
#include "util/error_document.h"
#include "util/filenames.h"
#include "util/signal_capture.h"

namespace util {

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

// The exit statuses this command returns; that of a fatal condition, 1, is
// logging::Fatal's.
constexpr int kExitDone = 0;
constexpr int kExitCommandLine = 2;
constexpr int kExitFatal = 1;

struct CommandLine {
  std::string address;
  std::string community;
  std::string tipo;
  int32_t slot = -1;
};

// What the arguments ask for: the options to run with, or, after a request
// for help or an error, only the text for standard error.
struct ParsedCommandLine {
  std::optional<CommandLine> line;
  std::string complaint;
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  options::FlagSet flags(args.empty() ? std::string() : args[0]);
  flags.String("address", &line.address, "127.0.0.1", "IP address");
  flags.String("community", &line.community, "wenk", "SNMP Community");
  flags.String("type", &line.tipo, "onlineslot",
               "Returns series containing PONNumber and Total Online");
  flags.Int("slot", &line.slot, -1, "Slot Number. Required for -type[onlineslot|onlineolt]");

  const std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
  const options::FlagSet::Outcome outcome = flags.Parse(rest);
  if (outcome == options::FlagSet::Outcome::Parsed) return {line, std::string()};
  if (outcome == options::FlagSet::Outcome::HelpRequested) return {std::nullopt, flags.Usage()};
  return {std::nullopt, flags.Message() + "\n" + flags.Usage()};
}

// A report kind of -type: whether it takes a slot, and its stored file.
struct ReportKind {
  std::string_view name;
  bool perSlot;
  std::string (*file)(const OltFiles& files, int32_t slot);
};

constexpr ReportKind kReportKinds[] = {
    {"onlineslot", true, [](const OltFiles& f, int32_t n) { return f.filenameOnlineSlot(n); }},
    {"onlineolt", false, [](const OltFiles& f, int32_t) { return f.filenameOnlineOlt(); }},
    {"statusslot", true, [](const OltFiles& f, int32_t n) { return f.filenameStatusSlot(n); }},
    {"statusolt", false, [](const OltFiles& f, int32_t) { return f.filenameStatusOlt(); }},
    {"signalslot", true, [](const OltFiles& f, int32_t n) { return f.filenameSignalSlot(n); }},
    {"signalolt", false, [](const OltFiles& f, int32_t) { return f.filenameSignalOlt(); }},
};

bool IsSignalKind(const ReportKind& kind) { return kind.name.starts_with("signal"); }

// The kind named exactly `tipo`, or null.
const ReportKind* FindReportKind(std::string_view tipo) {
  for (const ReportKind& kind : kReportKinds) {
    if (kind.name == tipo) return &kind;
  }
  return nullptr;
}

// The address becomes part of file names: one that could name another
// directory is refused before any file is touched.
OltFiles FilesOrFatal(const std::string& address) {
  core::Result<OltFiles> files = OltFiles::For(address);
  if (!files.ok()) logging::Fatal(files.error());
  return std::move(files).value();
}

// The per-slot kinds take slots 1 to 16 only; the check comes before any
// file is touched.
void RefuseSlotOutsideRange(const CommandLine& line) {
  if (line.slot < 1 || line.slot > 16) {
    logging::Fatal("-slot value=" + std::to_string(line.slot) + " is invalid " +
                   options::Escape(line.address));
  }
}

// A call of a signal kind: a signal capture when one is due, then the
// report. A failure is its log line, its error document on standard output
// and status 1.
int RunSignalCall(const CommandLine& line, const OltFiles& olt, const std::string& report) {
  files::FileSystem& fs = files::RealFileSystem();
  const clk::Clock& clock = clk::SystemClock();
  core::Status failed = core::Status::Ok();
  if (needSignalCapture(olt, fs, clock)) {
    failed = captureSignal(olt, line.community, oltclient::Default(), fs, clock);
  }
  core::Result<std::string> printed = std::string();
  if (failed.ok()) {
    printed = ReadSignalReport(report, fs, clock);
    if (!printed.ok()) failed = printed.status();
  }
  if (!failed.ok()) logging::Log(failed.text());
  std::string out = failed.ok() ? std::move(printed).value() : ErrorDocument(failed.text());
  out.push_back('\n');
  if (!console::WriteOut(out)) logging::Fatal("Erro escrevendo o relatório na saída padrão");
  return failed.ok() ? kExitDone : kExitFatal;
}

}  // namespace

bool needRunOlt(const OltFiles& ip, const files::FileSystem& fs, const clk::Clock& clock) {
  auto modified = fs.ModificationTime(ip.filenameLock());
  if (!modified.ok()) return true;
  const clk::TimePoint now = clock.Now();
  if (modified.value() > now + kFutureTolerance) return true;
  return !(modified.value() > now - kFreshness);
}

bool needRunOlt(const OltFiles& ip) {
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
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.line) {
    console::WriteErr(parsed.complaint);
    return kExitCommandLine;
  }
  const CommandLine& line = *parsed.line;
  const ReportKind* kind = FindReportKind(line.tipo);
  if (kind == nullptr) return kExitDone;  // no report kind: nothing to print
  if (kind->perSlot) RefuseSlotOutsideRange(line);
  const OltFiles files = FilesOrFatal(line.address);
  if (IsSignalKind(*kind)) return RunSignalCall(line, files, kind->file(files, line.slot));
  if (needRunOlt(files)) captureData(files, line.community);
  readFile(kind->file(files, line.slot));
  return kExitDone;
}

}  // namespace util
