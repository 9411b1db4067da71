#include "util/command.h"

#include <chrono>
#include <iterator>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "log/log.h"
#include "oltclient/fiberhome_olt.h"
#include "options/flagset.h"
#include "util/capture.h"
#include "util/capture_outcome.h"
#include "util/capture_pipeline.h"
#include "util/capture_times.h"
#include "util/capture_wait.h"
#include "util/error_document.h"
#include "util/filenames.h"
#include "util/health_capture.h"
#include "util/messages.h"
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
// parser's message line for the error document.
struct ParsedCommandLine {
  std::optional<CommandLine> line;
  std::string complaint;
  EscapedText message;  // empty after a request for help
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
  if (outcome == options::FlagSet::Outcome::Parsed) return {line, "", {}};
  if (outcome == options::FlagSet::Outcome::HelpRequested) return {std::nullopt, flags.Usage(), {}};
  // The parser's escaped line quotes and escapes what it names.
  return {std::nullopt, flags.Message() + "\n" + flags.Usage(),
          EscapedText::Carried(flags.EscapedMessage())};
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

std::vector<std::string_view> KindNames() {
  std::vector<std::string_view> names;
  for (const ReportKind& kind : kReportKinds) names.push_back(kind.name);
  return names;
}

// A fatal condition: its log line, and an error document of `text` (the
// message with what else helps the operator).
Answer FatalAnswer(EscapedText message, const EscapedText& text) {
  return Answer{kExitFatal, std::move(message), ErrorDocument(text)};
}

// The answer for a stored report as ReadStoredReport judged it (readFile).
Answer StoredAnswer(StoredReport report, const std::string& filename,
                    const EscapedText& whyMissing) {
  switch (report.state) {
    case StoredReportState::kCurrent:
      return Answer{kExitDone, {}, std::move(report.bytes)};
    case StoredReportState::kMissing:
      return Answer{kExitDone, {}, ErrorDocument(msg::ReportMissing(filename, whyMissing))};
    case StoredReportState::kUnreadable:
      break;
    case StoredReportState::kTooLarge:
      return Answer{kExitDone, report.reason,
                    ErrorDocument(msg::TooLargeExplained(report.reason))};
    case StoredReportState::kNotWhole:
      return Answer{kExitDone, report.reason,
                    ErrorDocument(msg::NotWholeExplained(report.reason))};
    case StoredReportState::kStale:
      return FatalAnswer(report.reason, msg::StaleExplained(report.reason));
    case StoredReportState::kFuture:
      return FatalAnswer(report.reason, msg::FromFutureExplained(report.reason));
  }
  return Answer{kExitDone, {}, ErrorDocument(msg::ReportUnreadable(filename))};
}

// The answer of a call that did not capture, from what it saw beside the
// capture (CaptureRun::beside): the stored report, with a note while a new
// capture runs; or, when the capture of the current stamp failed, was
// stopped or recorded no outcome, why its reports were not replaced: those
// are the product of an earlier capture, and the operator needs to know why
// the new one did not replace them.
Answer AnswerBesideCapture(const std::string& report, const EscapedText& whyMissing,
                           const CaptureKind& kind, const BesideCaptureView& view,
                           const OltFiles& files, const files::FileSystem& fs,
                           const clk::Clock& clock) {
  // A failed capture is tried again soon; any other holds off the next for
  // its whole window.
  const auto wait = view.shows == BesideCapture::kFailed ? kind.retryAfter : kind.window;
  const std::string nextRead = FormatOutcomeTime(clock.ToLocal(view.since + wait));
  EscapedText text;
  switch (view.shows) {
    case BesideCapture::kReport:
      return readFile(report, whyMissing, fs, clock, kind.reportMaxAge);
    case BesideCapture::kRunning: {
      // A report modified since the stamp is the running capture's own
      // reading, not the one before it; the time is that of the bytes read.
      StoredReport stored = ReadStoredReport(report, fs, clock.Now(), kind.reportMaxAge);
      const bool ownReading =
          stored.state == StoredReportState::kCurrent && stored.modified >= view.since;
      Answer answer = StoredAnswer(std::move(stored), report, whyMissing);
      if (!view.held) {
        if (answer.status == kExitDone && !ownReading) {
          answer.document = WithNote(std::move(answer.document),
                                     RunningNote(kind.name, clock.ToLocal(view.since)));
        }
        return answer;
      }
      const EscapedText heldNote = HeldNote(kind.name, files.address(), clock.ToLocal(view.since));
      answer.document = WithNote(std::move(answer.document), heldNote);
      // A report gone stale stays an error; its log line says why too.
      if (answer.status != kExitDone) answer.logMessage = msg::Parts({answer.logMessage, heldNote});
      return answer;
    }
    case BesideCapture::kFailed:
      text = msg::CaptureFailed(kind.name, files.address(),
                                FormatOutcomeTime(clock.ToLocal(view.outcome.at)),
                                view.outcome.text, nextRead);
      break;
    case BesideCapture::kStopped:
      text = msg::CaptureNotCompleted(kind.name, files.address(),
                                      FormatOutcomeTime(clock.ToLocal(view.outcome.at)));
      break;
    case BesideCapture::kUnrecorded:
      text = msg::CaptureLeftNoOutcome(kind.name, files.address(),
                                       FormatOutcomeTime(clock.ToLocal(view.since)),
                                       (files.*kind.outcome)(), nextRead);
      break;
  }
  return FatalAnswer(text, text);
}

// Why the report of `kind` may be missing.
EscapedText WhyMissing(const ReportKind& kind, const CommandLine& line) {
  if (!kind.perSlot) return msg::NoCaptureCompleted(kind.capture->name);
  return msg::SlotNotCaptured(line.slot, kind.capture->name);
}

}  // namespace

Answer CaptureAnswer(const std::string& report, const EscapedText& whyMissing,
                     const CaptureKind& capture, const CaptureRun& run, const OltFiles& olt,
                     const files::FileSystem& fs, const clk::Clock& clock) {
  Answer answer;
  if (run.failure) {
    // The failure's status text is its log line, made by the catalogue.
    answer = FatalAnswer(EscapedText::Carried(run.failure->status.text()), run.failure->text);
  } else if (!run.ran) {
    answer = AnswerBesideCapture(report, whyMissing, capture, run.beside, olt, fs, clock);
  } else {
    answer = readFile(report, whyMissing, fs, clock, capture.reportMaxAge);
  }
  for (const core::Status& note : run.notes) {
    answer.notes.push_back(EscapedText::Carried(note.text()));
  }
  return answer;
}

namespace {

// The answer of a call with the options `line`: the checks that touch no
// file, the capture when one is due, then the stored report.
Answer AnswerFor(const CommandLine& line) {
  const ReportKind* kind = FindReportKind(line.tipo);
  if (kind == nullptr) {
    return Answer{kExitDone, {}, ErrorDocument(msg::NotAReportKind(line.tipo, KindNames()))};
  }
  // The per-slot kinds take slots 1 to 16 only; the check comes before any
  // file is touched.
  if (kind->perSlot && (line.slot < 1 || line.slot > 16)) {
    const EscapedText message = msg::SlotInvalid(line.slot, line.address);
    return FatalAnswer(message, msg::SlotOutOfRange(message, kind->name));
  }
  // The address becomes part of file names: one that could name another
  // directory, or another address's files, is refused before any is touched.
  core::Result<OltFiles> files = OltFiles::For(line.address);
  if (!files.ok()) {
    const EscapedText refused = EscapedText::Carried(files.error());  // msg::AddressInvalid
    return FatalAnswer(refused, msg::AddressRefused(refused, files.status().cause()));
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

Answer readFile(const std::string& filename, const EscapedText& whyMissing,
                const files::FileSystem& fs, const clk::Clock& clock,
                std::chrono::minutes maxAge) {
  return StoredAnswer(ReadStoredReport(filename, fs, clock.Now(), maxAge), filename, whyMissing);
}

int RunSensorCommand(const std::vector<std::string>& args) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.line) {
    console::WriteErr(parsed.complaint);
    // A request for help prints nothing else; an error also goes to PRTG.
    // The status already says the call failed, so a failed write adds
    // nothing.
    if (!parsed.message.empty()) console::WriteOut(ErrorDocument(parsed.message) + "\n");
    return kExitCommandLine;
  }
  Answer answer = AnswerFor(*parsed.line);
  for (const EscapedText& note : answer.notes) logging::Log(note.str());
  if (!answer.logMessage.empty()) logging::Log(answer.logMessage.str());
  answer.document.push_back('\n');
  // A document that cannot be written has nowhere else to go: a call that
  // would have succeeded fails with a log line; a failed one already has its
  // line.
  if (!console::WriteOut(answer.document) && answer.status == kExitDone) {
    logging::Log(msg::StdoutNotWritten().str());
    return kExitFatal;
  }
  return answer.status;
}

}  // namespace util
