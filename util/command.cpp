#include "util/command.h"

#include <chrono>
#include <iterator>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "log/log.h"
#include "oltclient/fiberhome_olt.h"
#include "options/flagset.h"
#include "options/quote.h"
#include "util/capture.h"
#include "util/capture_outcome.h"
#include "util/capture_pipeline.h"
#include "util/capture_times.h"
#include "util/capture_wait.h"
#include "util/error_document.h"
#include "util/filenames.h"
#include "util/health_capture.h"
#include "util/signal_capture.h"
#include "util/stored_report.h"

namespace util {

namespace {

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

// A report kind of -type: whether it takes a slot, its stored file, and the
// capture that writes it.
struct ReportKind {
  std::string_view name;
  bool perSlot;
  std::string (*file)(const OltFiles& files, int32_t slot);
  const CaptureKind* capture;
};

const ReportKind kReportKinds[] = {
    {"onlineslot", true, [](const OltFiles& f, int32_t n) { return f.filenameOnlineSlot(n); },
     &kOnlineCapture},
    {"onlineolt", false, [](const OltFiles& f, int32_t) { return f.filenameOnlineOlt(); },
     &kOnlineCapture},
    {"statusslot", true, [](const OltFiles& f, int32_t n) { return f.filenameStatusSlot(n); },
     &kOnlineCapture},
    {"statusolt", false, [](const OltFiles& f, int32_t) { return f.filenameStatusOlt(); },
     &kOnlineCapture},
    {"signalslot", true, [](const OltFiles& f, int32_t n) { return f.filenameSignalSlot(n); },
     &kSignalCapture},
    {"signalolt", false, [](const OltFiles& f, int32_t) { return f.filenameSignalOlt(); },
     &kSignalCapture},
    {"healtholt", false, [](const OltFiles& f, int32_t) { return f.filenameHealthOlt(); },
     &kHealthCapture},
};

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

// The answer of a call that did not capture, from what it saw beside the
// capture (CaptureRun::beside): the stored report, with a note while a new
// capture runs; or, when the capture of the current stamp failed, was
// stopped or recorded no outcome, why its reports were not replaced: those
// are the product of an earlier capture, and the operator needs to know why
// the new one did not replace them.
Answer AnswerBesideCapture(const std::string& report, std::string_view whyMissing,
                           const CaptureKind& kind, const BesideCaptureView& view,
                           const OltFiles& files, const files::FileSystem& fs,
                           const clk::Clock& clock) {
  const std::string olt =
      "The " + std::string(kind.name) + " of OLT " + options::Escape(files.address());
  // A failed capture is tried again soon; any other holds off the next for
  // its whole window.
  const auto wait = view.shows == BesideCapture::kFailed ? kind.retryAfter : kind.window;
  const std::string nextRead =
      "; the next read is at " + FormatOutcomeTime(clock.ToLocal(view.since + wait));
  std::string text;
  switch (view.shows) {
    case BesideCapture::kReport:
      return readFile(report, whyMissing, fs, clock, kind.reportMaxAge);
    case BesideCapture::kRunning: {
      Answer answer = readFile(report, whyMissing, fs, clock, kind.reportMaxAge);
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

// Why the report of `kind` may be missing.
std::string WhyMissing(const ReportKind& kind, const CommandLine& line) {
  const std::string capture(kind.capture->name);
  if (!kind.perSlot) return "no " + capture + " of the OLT has completed yet";
  return "slot " + std::to_string(line.slot) + " held no ONU at the last " + capture +
         " of the OLT, or no " + capture + " has completed yet";
}

}  // namespace

Answer CaptureAnswer(const std::string& report, std::string_view whyMissing,
                     const CaptureKind& capture, const CaptureRun& run, const OltFiles& olt,
                     const files::FileSystem& fs, const clk::Clock& clock) {
  Answer answer;
  if (run.failure) {
    answer = FatalAnswer(run.failure->status.text(), run.failure->text);
  } else if (!run.ran) {
    answer = AnswerBesideCapture(report, whyMissing, capture, run.beside, olt, fs, clock);
  } else {
    answer = readFile(report, whyMissing, fs, clock, capture.reportMaxAge);
  }
  for (const core::Status& note : run.notes) answer.notes.push_back(note.text());
  return answer;
}

namespace {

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
    const std::string& why = files.status().cause();
    return FatalAnswer(files.error(), files.error() + ": " +
                                          (why.empty() ? "it would name a file outside the working "
                                                         "directory or one of another address"
                                                       : why));
  }
  files::FileSystem& fs = files::RealFileSystem();
  const clk::Clock& clock = clk::SystemClock();
  // The OLT as every capture reads it: SNMP v2c on port 161, 30 seconds a
  // request, through the process-wide client.
  oltclient::FiberhomeOlt olt(oltclient::OltSettings{line.address, line.community});
  const std::string report = kind->file(files.value(), line.slot);
  const CaptureRun run =
      RunCaptureOrWait(*kind->capture, files.value(), report, olt, fs, clock,
                       std::chrono::duration_cast<std::chrono::milliseconds>(kCaptureWaitLimit));
  return CaptureAnswer(report, WhyMissing(*kind, line), *kind->capture, run, files.value(), fs,
                       clock);
}

}  // namespace

Answer readFile(const std::string& filename, std::string_view whyMissing,
                const files::FileSystem& fs, const clk::Clock& clock,
                std::chrono::minutes maxAge) {
  StoredReport report = ReadStoredReport(filename, fs, clock.Now(), maxAge);
  switch (report.state) {
    case StoredReportState::kCurrent:
      return Answer{kExitDone, "", std::move(report.bytes)};
    case StoredReportState::kMissing:
      return Answer{kExitDone, "",
                    ErrorDocument("No report " + filename + " yet: " + std::string(whyMissing))};
    case StoredReportState::kUnreadable:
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
  for (const std::string& note : answer.notes) logging::Log(note);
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
