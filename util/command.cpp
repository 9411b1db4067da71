#include "util/command.h"

#include <chrono>
#include <iterator>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "log/log.h"
#include "options/flagset.h"
#include "options/quote.h"
#include "util/capture.h"
#include "util/capture_outcome.h"
#include "util/error_document.h"
#include "util/filenames.h"
#include "util/health_capture.h"
#include "util/stored_report.h"
#include "util/signal_capture.h"

namespace util {

namespace {

constexpr auto kFreshness = std::chrono::seconds(300);

// The exit statuses this command returns.
constexpr int kExitDone = 0;
constexpr int kExitFatal = 1;
constexpr int kExitCommandLine = 2;

struct CommandLine {
  std::string address;
  std::string community;
  std::string tipo;
  int32_t slot = -1;
};

// What the arguments ask for: the options to run with, or, after a request
// for help or an error, the text for standard error and, after an error, the
// parser's message line (escaped as log lines are) for the error document.
struct ParsedCommandLine {
  std::optional<CommandLine> line;
  std::string complaint;
  std::string message;  // empty after a request for help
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
  if (outcome == options::FlagSet::Outcome::Parsed) return {line, "", ""};
  if (outcome == options::FlagSet::Outcome::HelpRequested) return {std::nullopt, flags.Usage(), ""};
  return {std::nullopt, flags.Message() + "\n" + flags.Usage(), flags.Message()};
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
    {"healtholt", false, [](const OltFiles& f, int32_t) { return f.filenameHealthOlt(); }},
};

bool IsSignalKind(const ReportKind& kind) { return kind.name.starts_with("signal"); }
bool IsHealthKind(const ReportKind& kind) { return kind.name == "healtholt"; }

// The kind named exactly `tipo`, or null.
const ReportKind* FindReportKind(std::string_view tipo) {
  for (const ReportKind& kind : kReportKinds) {
    if (kind.name == tipo) return &kind;
  }
  return nullptr;
}

// "onlineslot, onlineolt, statusslot, statusolt, signalslot, signalolt and
// healtholt".
std::string KindNames() {
  std::string names;
  const size_t count = std::size(kReportKinds);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) names += i + 1 == count ? " and " : ", ";
    names += kReportKinds[i].name;
  }
  return names;
}

// A fatal condition: its log line, and an error document of `text` (escaped
// as log lines are; the message with what else helps the operator).
Answer FatalAnswer(std::string message, const std::string& text) {
  return Answer{kExitFatal, std::move(message), ErrorDocumentForMessage(text)};
}

// The capture whose outcome a call checks: the five-minute capture of the
// online and state reports, or the signal capture.
struct CaptureKind {
  std::string_view name;                      // "capture" or "signal capture"
  std::string (OltFiles::*outcome)() const;   // its outcome file
  std::string (OltFiles::*stamp)() const;     // its stamp
  clk::TimePoint::duration window;            // how long its stamp holds off the next
};

const CaptureKind kCapture{"capture", &OltFiles::filenameCaptureOutcome, &OltFiles::filenameLock,
                           kFreshness};
const CaptureKind kSignalCapture{"signal capture", &OltFiles::filenameSignalCaptureOutcome,
                                 &OltFiles::filenameSignalStamp, kSignalWindow};
const CaptureKind kHealthCapture{"health capture", &OltFiles::filenameHealthCaptureOutcome,
                                 &OltFiles::filenameHealthStamp, kHealthWindow};

// When the OLT's last capture of `kind` did not complete, the answer that
// says so in place of any stored report: those are the product of an earlier
// capture, and the operator needs to know why the new one did not replace
// them.
std::optional<Answer> UnfinishedCapture(const OltFiles& files, const CaptureKind& kind,
                                        const files::FileSystem& fs, const clk::Clock& clock) {
  const std::optional<CaptureOutcome> outcome = ReadCaptureOutcome((files.*kind.outcome)(), fs);
  if (!outcome || outcome->state == CaptureState::kCompleted) return std::nullopt;
  const std::string olt =
      "The " + std::string(kind.name) + " of OLT " + options::Escape(files.address());
  const std::string at = FormatOutcomeTime(clock.ToLocal(outcome->at));
  std::string text;
  if (outcome->state == CaptureState::kFailed) {
    text = olt + " failed at " + at + ": " + outcome->text;
    const auto stamp = fs.ModificationTime((files.*kind.stamp)());
    if (stamp.ok()) {
      text += "; the next read is at " + FormatOutcomeTime(clock.ToLocal(stamp.value() + kind.window));
    }
  } else {
    text = olt + " that began at " + at +
           " has not completed: it is still running, or it was stopped, for example by the "
           "sensor's timeout in PRTG; if this stays, raise the sensor's timeout (README: "
           "Settings, Timeout)";
  }
  return FatalAnswer(text, text);
}

// Why the report of `kind` may be missing.
std::string WhyMissing(const ReportKind& kind, const CommandLine& line) {
  const std::string capture = IsSignalKind(kind)   ? "signal capture"
                              : IsHealthKind(kind) ? "health capture"
                                                   : "capture";
  if (!kind.perSlot) return "no " + capture + " of the OLT has completed yet";
  return "slot " + std::to_string(line.slot) + " held no ONU at the last " + capture +
         " of the OLT, or no " + capture + " has completed yet";
}

// A call of a signal kind: a signal capture when one is due, then the
// report, current for 90 minutes.
Answer SignalAnswer(const CommandLine& line, const OltFiles& olt, const ReportKind& kind) {
  files::FileSystem& fs = files::RealFileSystem();
  const clk::Clock& clock = clk::SystemClock();
  if (needSignalCapture(olt, fs, clock)) {
    const core::Status failed = captureSignal(olt, line.community, oltclient::Default(), fs, clock);
    if (!failed.ok()) return FatalAnswer(failed.text(), failed.text());
  } else if (auto unfinished = UnfinishedCapture(olt, kSignalCapture, fs, clock)) {
    return *unfinished;
  }
  return readFile(kind.file(olt, line.slot), WhyMissing(kind, line), fs, clock,
                  kSignalReportMaxAge);
}

// A call of the health kind: a health capture when one is due, then the
// report, current for 15 minutes.
Answer HealthAnswer(const CommandLine& line, const OltFiles& olt, const ReportKind& kind) {
  files::FileSystem& fs = files::RealFileSystem();
  const clk::Clock& clock = clk::SystemClock();
  if (needHealthCapture(olt, fs, clock)) {
    const core::Status failed = captureHealth(olt, line.community, oltclient::Default(), fs, clock);
    if (!failed.ok()) return FatalAnswer(failed.text(), failed.text());
  } else if (auto unfinished = UnfinishedCapture(olt, kHealthCapture, fs, clock)) {
    return *unfinished;
  }
  return readFile(kind.file(olt, line.slot), WhyMissing(kind, line), fs, clock,
                  kHealthReportMaxAge);
}

// The answer of a call with the options `line`: the checks that touch no
// file, the capture when one is due, then the stored report.
Answer AnswerFor(const CommandLine& line) {
  const ReportKind* kind = FindReportKind(line.tipo);
  if (kind == nullptr) {
    return Answer{kExitDone, "",
                  ErrorDocument("-type \"" + line.tipo + "\" is no report kind; the kinds are " +
                                KindNames())};
  }
  // The per-slot kinds take slots 1 to 16 only; the check comes before any
  // file is touched.
  if (kind->perSlot && (line.slot < 1 || line.slot > 16)) {
    const std::string message = "-slot value=" + std::to_string(line.slot) + " is invalid " +
                                options::Escape(line.address);
    return FatalAnswer(message, message + ": " + std::string(kind->name) + " takes a slot from 1 to 16");
  }
  // The address becomes part of file names: one that could name another
  // directory, or another address's files, is refused before any is touched.
  core::Result<OltFiles> files = OltFiles::For(line.address);
  if (!files.ok()) {
    return FatalAnswer(files.error(), files.error() +
                                    ": it would name a file outside the working directory or "
                                    "one of another address");
  }
  if (IsSignalKind(*kind)) return SignalAnswer(line, files.value(), *kind);
  if (IsHealthKind(*kind)) return HealthAnswer(line, files.value(), *kind);
  if (needRunOlt(files.value())) {
    if (auto failure = captureData(files.value(), line.community)) {
      return FatalAnswer(failure->message, failure->text);
    }
  } else if (auto unfinished = UnfinishedCapture(files.value(), kCapture,
                                                 files::RealFileSystem(), clk::SystemClock())) {
    return *unfinished;
  }
  return readFile(kind->file(files.value(), line.slot), WhyMissing(*kind, line),
                  files::RealFileSystem(), clk::SystemClock());
}

}  // namespace

bool needRunOlt(const OltFiles& ip, const files::FileSystem& fs, const clk::Clock& clock) {
  return StampDue(ip.filenameLock(), kFreshness, fs, clock);
}

bool needRunOlt(const OltFiles& ip) {
  return needRunOlt(ip, files::RealFileSystem(), clk::SystemClock());
}

Answer readFile(const std::string& filename, std::string_view whyMissing,
                const files::FileSystem& fs, const clk::Clock& clock,
                std::chrono::minutes maxAge) {
  StoredReport report = ReadStoredReport(filename, fs, clock.Now(), maxAge);
  switch (report.state) {
    case StoredReportState::kCurrent:
      return Answer{kExitDone, "", std::move(report.bytes)};
    case StoredReportState::kMissing:
      if (!fs.ModificationTime(filename).ok()) {
        return Answer{kExitDone, "",
                      ErrorDocument("No report " + filename + " yet: " + std::string(whyMissing))};
      }
      return Answer{kExitDone, "",
                    ErrorDocument("Report " + filename +
                                  " is no readable report: not a regular file, or no access")};
    case StoredReportState::kTooLarge:
      return Answer{kExitDone, report.reason,
                    ErrorDocumentForMessage(report.reason + ": no readable report")};
    case StoredReportState::kNotWhole:
      return Answer{kExitDone, report.reason,
                    ErrorDocumentForMessage(report.reason +
                                            ": no readable report (a write cut short, or one "
                                            "still going on); the next capture rewrites it")};
    case StoredReportState::kStale:
      return FatalAnswer(report.reason, report.reason +
                                            ": the captures since have not rewritten it (the "
                                            "slot holds no ONU now, or the OLT could not be read)");
    case StoredReportState::kFuture:
      return FatalAnswer(report.reason, report.reason +
                                            ": written under a clock that has since been set "
                                            "back; the next capture rewrites it");
  }
  return FatalAnswer("Relatório " + options::Escape(filename) + " ilegível",
                     "Relatório " + options::Escape(filename) + " ilegível");
}

int RunSensorCommand(const std::vector<std::string>& args) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.line) {
    console::WriteErr(parsed.complaint);
    // A request for help prints nothing else; an error also goes to PRTG.
    // The status already says the call failed, so a failed write adds
    // nothing.
    if (!parsed.message.empty()) console::WriteOut(ErrorDocumentForMessage(parsed.message) + "\n");
    return kExitCommandLine;
  }
  Answer answer = AnswerFor(*parsed.line);
  if (!answer.logMessage.empty()) logging::Log(answer.logMessage);
  answer.document.push_back('\n');
  // A document that cannot be written has nowhere else to go: a call that
  // would have succeeded fails with a log line; a failed one already has its
  // line.
  if (!console::WriteOut(answer.document) && answer.status == kExitDone) {
    logging::Log("Erro escrevendo o relatório na saída padrão");
    return kExitFatal;
  }
  return answer.status;
}

}  // namespace util
