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
#include "util/capture_guard.h"
#include "util/capture_outcome.h"
#include "util/error_document.h"
#include "util/filenames.h"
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
};

bool IsSignalKind(const ReportKind& kind) { return kind.name.starts_with("signal"); }

// The kind named exactly `tipo`, or null.
const ReportKind* FindReportKind(std::string_view tipo) {
  for (const ReportKind& kind : kReportKinds) {
    if (kind.name == tipo) return &kind;
  }
  return nullptr;
}

// "onlineslot, onlineolt, statusslot, statusolt, signalslot and signalolt".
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
  Capture lock;                               // whose lock it holds
  std::string (OltFiles::*outcome)() const;   // its outcome file
  std::string (OltFiles::*stamp)() const;     // its stamp
  clk::TimePoint::duration window;            // how long its stamp holds off the next
};

const CaptureKind kCapture{"capture", Capture::kReports, &OltFiles::filenameCaptureOutcome,
                           &OltFiles::filenameLock, kFreshness};
const CaptureKind kSignalCapture{"signal capture", Capture::kSignal,
                                 &OltFiles::filenameSignalCaptureOutcome,
                                 &OltFiles::filenameSignalStamp, kSignalWindow};

// The stored report a call prints, and how it is judged.
struct ReportAsked {
  std::string file;
  std::string whyMissing;
  std::chrono::minutes maxAge;
};

// The answer of a call that does not capture: from its attempt at the
// capture's lock (`lock`: taken, or busy) and the stamp and outcome of
// `kind`, the stored report (with a note while a capture runs) or why the
// last capture did not replace it. The lock is dropped once they are read.
Answer AnswerBesideCapture(const OltFiles& files, const CaptureKind& kind,
                           core::Result<files::FileLock> lock, const ReportAsked& report,
                           const files::FileSystem& fs, const clk::Clock& clock) {
  const std::string stamp = (files.*kind.stamp)();
  std::optional<clk::TimePoint> stamped;
  if (!StampDue(stamp, kind.window, fs, clock)) {
    const auto time = fs.RegularFileTime(stamp);
    if (time.ok()) stamped = time.value();
  }
  const BesideCaptureView view =
      ViewBesideCapture(!lock.ok(), stamped, ReadCaptureOutcome((files.*kind.outcome)(), fs));
  if (lock.ok()) lock.value() = files::FileLock();  // the calls beside need it no longer
  const std::string olt =
      "The " + std::string(kind.name) + " of OLT " + options::Escape(files.address());
  const std::string nextRead =
      "; the next read is at " + FormatOutcomeTime(clock.ToLocal(view.since + kind.window));
  std::string text;
  switch (view.shows) {
    case BesideCapture::kReport:
      return readFile(report.file, report.whyMissing, fs, clock, report.maxAge);
    case BesideCapture::kRunning: {
      Answer answer = readFile(report.file, report.whyMissing, fs, clock, report.maxAge);
      if (answer.status == kExitDone) {
        answer.document =
            WithNote(std::move(answer.document), RunningNote(kind.name, clock.ToLocal(view.since)));
      }
      return answer;
    }
    case BesideCapture::kFailed:
      text = olt + " failed at " + FormatOutcomeTime(clock.ToLocal(view.outcome.at)) + ": " +
             view.outcome.text + nextRead;
      break;
    case BesideCapture::kStopped:
      text = olt + " that began at " + FormatOutcomeTime(clock.ToLocal(view.outcome.at)) +
             " has not completed: it is still running, or it was stopped, for example by the "
             "sensor's timeout in PRTG; if this stays, raise the sensor's timeout (README: "
             "Settings, Timeout)";
      break;
    case BesideCapture::kUnrecorded:
      text = olt + " that began at " + FormatOutcomeTime(clock.ToLocal(view.since)) +
             " left no outcome: its outcome could not be recorded in " +
             options::Escape((files.*kind.outcome)()) + nextRead;
      break;
  }
  return FatalAnswer(text, text);
}

// The lock of `kind` for a call, or the answer of a call that may not
// capture because the lock file cannot be made or locked. Busy is no such
// failure: a capture runs, and the call answers beside it.
core::Result<files::FileLock> LockForCall(const OltFiles& files, const CaptureKind& kind,
                                          files::FileSystem& fs, std::optional<Answer>& refused) {
  core::Result<files::FileLock> lock = TakeCaptureLock(files, kind.lock, fs);
  if (!lock.ok() && lock.status().code() != core::Code::kBusy) {
    refused = FatalAnswer(lock.error(), lock.error());
  }
  return lock;
}

// Why the report of `kind` may be missing.
std::string WhyMissing(const ReportKind& kind, const CommandLine& line) {
  const std::string capture = IsSignalKind(kind) ? "signal capture" : "capture";
  if (!kind.perSlot) return "no " + capture + " of the OLT has completed yet";
  return "slot " + std::to_string(line.slot) + " held no ONU at the last " + capture +
         " of the OLT, or no " + capture + " has completed yet";
}

// A call of a signal kind: a signal capture when one is due and this call
// holds its lock, then the report, current for 90 minutes.
Answer SignalAnswer(const CommandLine& line, const OltFiles& olt, const ReportKind& kind) {
  files::FileSystem& fs = files::RealFileSystem();
  const clk::Clock& clock = clk::SystemClock();
  const ReportAsked report{kind.file(olt, line.slot), WhyMissing(kind, line), kSignalReportMaxAge};
  std::optional<Answer> refused;
  core::Result<files::FileLock> lock = LockForCall(olt, kSignalCapture, fs, refused);
  if (refused) return *refused;
  if (lock.ok() && needSignalCapture(olt, fs, clock)) {
    const core::Status failed = captureSignal(olt, line.community, oltclient::Default(), fs, clock);
    if (!failed.ok()) return FatalAnswer(failed.text(), failed.text());
    return readFile(report.file, report.whyMissing, fs, clock, report.maxAge);
  }
  return AnswerBesideCapture(olt, kSignalCapture, std::move(lock), report, fs, clock);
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
  files::FileSystem& fs = files::RealFileSystem();
  const clk::Clock& clock = clk::SystemClock();
  const ReportAsked report{kind->file(files.value(), line.slot), WhyMissing(*kind, line),
                           kReportMaxAge};
  // Only the holder of the capture's lock looks at the stamp to capture: of
  // calls started together, one captures.
  std::optional<Answer> refused;
  core::Result<files::FileLock> lock = LockForCall(files.value(), kCapture, fs, refused);
  if (refused) return *refused;
  if (lock.ok() && needRunOlt(files.value(), fs, clock)) {
    if (auto failure = captureData(files.value(), line.community)) {
      return FatalAnswer(failure->message, failure->text);
    }
    return readFile(report.file, report.whyMissing, fs, clock, report.maxAge);
  }
  return AnswerBesideCapture(files.value(), kCapture, std::move(lock), report, fs, clock);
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
