// The capture pipeline over a file system in memory, a clock that stands
// still and a reader the test gives: when a capture is due, the order of
// stamp, outcome, reader and outcome, and what a failure at each step leaves.
// And the answer a call makes of a run.
#include "util/capture_pipeline.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checked_files.h"
#include "fakes.h"
#include "util/capture.h"
#include "util/command.h"

namespace util {
namespace {

using namespace std::chrono_literals;
using fakes::FakeClock;
using fakes::MemoryFileSystem;

const clk::TimePoint kNow = clk::TimePoint(1765800000s);
const std::string kReport = "olt_a_slot_1.xml";
const std::string kWhole = "<?xml version=\"1.0\"?><prtg><result></result></prtg>";
constexpr std::string_view kErrorHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><prtg><error>1</error><text>";

FakeClock Clock() {
  FakeClock clock;
  clock.now = kNow;
  clock.local.year = 2026, clock.local.month = 12, clock.local.day = 15;
  clock.local.hour = 12, clock.local.minute = 0, clock.local.second = 0;
  clock.local.weekday = 2, clock.local.offsetSeconds = 0, clock.local.zone = "UTC";
  return clock;
}

// A capture kind whose reader writes kReport and hands back what the test
// sets, counting its calls.
struct TestCapture {
  std::optional<CaptureFailure> failure;
  std::vector<core::Status> notes;
  int reads = 0;
  fakes::FakeOlt olt;  // the OLT the run is given

  CaptureKind Kind() {
    return CaptureKind{"capture", &OltFiles::filenameLock, "Erro gerando arquivo de lock",
                       &OltFiles::filenameCaptureOutcome, Capture::kReports, 5min, 15min,
                       [this](const OltFiles& target, oltclient::Olt& given,
                              files::FileSystem& fs, const clk::Clock& clock) {
                         ++reads;
                         EXPECT_EQ(target.address(), "a");
                         EXPECT_EQ(&given, &olt) << "the reader reads another OLT";
                         EXPECT_EQ(clock.Now(), kNow);
                         if (!failure) {
                           EXPECT_TRUE(fs.Replace(kReport, kWhole).ok());
                         }
                         return CaptureRead{failure, notes};
                       },
                       1min};
  }
};

CaptureRun RunOnA(TestCapture& capture, MemoryFileSystem& fs) {
  return RunCapture(capture.Kind(), FilesOf("a"), capture.olt, fs, Clock());
}

TEST(RunCapture, StampOutcomeReaderOutcomeInThatOrder) {
  TestCapture capture;
  MemoryFileSystem fs;
  fs.now = kNow;
  const CaptureRun run = RunOnA(capture, fs);
  EXPECT_TRUE(run.ran);
  EXPECT_FALSE(run.failure);
  EXPECT_TRUE(run.notes.empty());
  EXPECT_EQ(capture.reads, 1);
  EXPECT_EQ(fs.calls, (std::vector<std::string>{"replace olt_a.xml", "replace olt_a_capture.txt",
                                                "remove temporaries", "replace " + kReport,
                                                "replace olt_a_capture.txt"}));
  EXPECT_EQ(fs.files["olt_a_capture.txt"].bytes, "completed 1765800000\n");
  EXPECT_EQ(fs.files["olt_a.xml"].bytes, "Tue Dec 15 12:00:00 +0000 UTC 2026");
}

TEST(RunCapture, NotDueTouchesNothing) {
  TestCapture capture;
  MemoryFileSystem fs;
  fs.files["olt_a.xml"] = {"stamp", kNow - 4min};
  const CaptureRun run = RunOnA(capture, fs);
  EXPECT_FALSE(run.ran);
  EXPECT_FALSE(run.failure);
  EXPECT_EQ(capture.reads, 0);
  EXPECT_TRUE(fs.calls.empty());
}

// Without its stamp a capture would run at every call: the OLT is not read.
TEST(RunCapture, AStampNotWrittenIsTheFailureAndNothingElseHappens) {
  TestCapture capture;
  MemoryFileSystem fs;
  fs.refused["olt_a.xml"] = "rename olt_a.xml: Is a directory";
  const CaptureRun run = RunOnA(capture, fs);
  EXPECT_TRUE(run.ran);
  ASSERT_TRUE(run.failure);
  EXPECT_EQ(run.failure->status.code(), core::Code::kFileWrite);
  EXPECT_EQ(run.failure->status.text(),
            "Erro gerando arquivo de lock olt_a.xml: rename olt_a.xml: Is a directory");
  EXPECT_EQ(run.failure->text, run.failure->status.text());
  EXPECT_EQ(capture.reads, 0);
  EXPECT_EQ(fs.calls, std::vector<std::string>{"replace olt_a.xml"});
}

TEST(RunCapture, AFailedReadIsKeptInTheOutcome) {
  TestCapture capture;
  capture.failure = CaptureFailure{core::Status::Error(core::Code::kTimeout, "Erro capturando AuthList"),
                                   EscapedText::Fixed("Erro capturando AuthList: timeout; OLT a")};
  MemoryFileSystem fs;
  const CaptureRun run = RunOnA(capture, fs);
  ASSERT_TRUE(run.failure);
  EXPECT_EQ(run.failure->status.code(), core::Code::kTimeout);
  EXPECT_EQ(run.failure->text, "Erro capturando AuthList: timeout; OLT a");
  EXPECT_EQ(fs.files["olt_a_capture.txt"].bytes,
            "failed 1765800000\nErro capturando AuthList: timeout; OLT a\n");
  EXPECT_EQ(fs.files.count(kReport), 0u);
}

// An outcome that cannot be written stops nothing; the failures that stop
// nothing come back in the order they happened.
TEST(RunCapture, NotesInTheOrderTheyHappened) {
  TestCapture capture;
  capture.notes = {core::Status::Error(core::Code::kFileWrite, "report one"),
                   core::Status::Error(core::Code::kFileWrite, "report two")};
  MemoryFileSystem fs;
  fs.refused["olt_a_capture.txt"] = "open: No space left on device";
  const CaptureRun run = RunOnA(capture, fs);
  EXPECT_FALSE(run.failure);
  EXPECT_EQ(capture.reads, 1);
  std::vector<std::string> texts;
  for (const core::Status& note : run.notes) texts.push_back(note.text());
  const std::string outcome =
      "Erro gerando arquivo olt_a_capture.txt: open: No space left on device";
  EXPECT_EQ(texts, (std::vector<std::string>{outcome, "report one", "report two", outcome}));
  EXPECT_EQ(run.notes.front().code(), core::Code::kFileWrite);
}

// --- the answer of a run ------------------------------------------------

Answer AnswerOf(const CaptureRun& run, const MemoryFileSystem& fs) {
  return CaptureAnswer(kReport, EscapedText::Fixed("nenhuma captura ainda"), kOnlineCapture, run, FilesOf("a"), fs, Clock());
}

std::string ErrorText(const Answer& answer) {
  if (!answer.document.starts_with(kErrorHead)) return "no error document: " + answer.document;
  return answer.document.substr(kErrorHead.size(),
                                answer.document.size() - kErrorHead.size() -
                                    std::string_view("</text></prtg>").size());
}

TEST(CaptureAnswer, AFailedRunIsFatalWithItsTextAndItsNotesFirst) {
  MemoryFileSystem fs;
  fs.files[kReport] = {kWhole, kNow};
  CaptureRun run;
  run.ran = true;
  run.failure = CaptureFailure{core::Status::Error(core::Code::kAgentError, "OID Não encontrado"),
                               EscapedText::Fixed("OID Não encontrado: genErr; OLT a")};
  run.notes = {core::Status::Error(core::Code::kFileWrite, "first"),
               core::Status::Error(core::Code::kFileWrite, "second")};
  const Answer answer = AnswerOf(run, fs);
  EXPECT_EQ(answer.status, 1);
  ASSERT_EQ(answer.notes.size(), 2u);
  EXPECT_EQ(answer.notes[0], "first");
  EXPECT_EQ(answer.notes[1], "second");
  EXPECT_EQ(answer.logMessage, "OID Não encontrado");
  EXPECT_EQ(ErrorText(answer), "OID Não encontrado: genErr; OLT a");
}

// A run that was not due reads the outcome of the last one before any
// report: a failed or unfinished capture is said, not hidden behind the
// reports of an earlier one. A run that completed prints its report.
TEST(CaptureAnswer, TheLastOutcomeWhenNoneRan) {
  const std::string running =
      "<?xml version=\"1.0\"?><prtg><result></result><text>Uma nova captura está em andamento desde "
      "2026/12/15 12:00:00: estas são as leituras da anterior</text></prtg>";
  const struct {
    const char* name;
    bool lockBusy;  // another process holds the capture's lock
    std::optional<std::string> outcome;
    int status;
    std::string text;      // empty: a report
    std::string document;  // the report expected when `text` is empty
  } cases[] = {
      {"no outcome", false, std::nullopt, 0, "", kWhole},
      {"completed", false, "completed 1765800000\n", 0, "", kWhole},
      {"failed", false, "failed 1765800000\nErro capturando AuthList: x; OLT a\n", 1,
       "A captura da OLT a falhou em 2026/12/15 12:00:00: Erro capturando AuthList: x; OLT a; "
       "a próxima leitura é em 2026/12/15 12:00:00", ""},
      {"started, lock free: stopped", false, "started 1765800000\n", 1,
       "A captura da OLT a iniciada em 2026/12/15 12:00:00 não terminou: ainda está "
       "em andamento, ou foi interrompida, por exemplo pelo timeout do sensor no PRTG; se "
       "persistir, aumente o timeout do sensor (README: Settings, Timeout)", ""},
      {"started, lock held: running", true, "started 1765800000\n", 0, "", running},
      {"older failure, lock free: unrecorded", false,
       "failed 1765799000\nErro capturando AuthList: x; OLT a\n", 1,
       "A captura da OLT a iniciada em 2026/12/15 12:00:00 não deixou resultado: seu "
       "resultado não pôde ser gravado em olt_a_capture.txt; a próxima leitura é em 2026/12/15 12:00:00", ""},
      {"failed, lock held", true, "failed 1765800000\nErro capturando AuthList: x; OLT a\n", 1,
       "A captura da OLT a falhou em 2026/12/15 12:00:00: Erro capturando AuthList: x; OLT a; "
       "a próxima leitura é em 2026/12/15 12:00:00", ""},
  };
  for (const auto& c : cases) {
    TestCapture capture;
    MemoryFileSystem fs;
    fs.files[kReport] = {kWhole, kNow - 1min};  // by the capture before this stamp
    fs.files["olt_a.xml"] = {"stamp", kNow};
    if (c.outcome) fs.files["olt_a_capture.txt"] = {*c.outcome, kNow};
    if (c.lockBusy) fs.locked.insert("olt_a.lck");
    const CaptureRun run = RunOnA(capture, fs);
    EXPECT_FALSE(run.ran) << c.name;
    EXPECT_EQ(capture.reads, 0) << c.name;
    EXPECT_EQ(fs.locked.size(), c.lockBusy ? 1u : 0u) << c.name << ": a lock left held";
    const Answer answer = AnswerOf(run, fs);
    EXPECT_EQ(answer.status, c.status) << c.name;
    if (c.text.empty()) {
      EXPECT_EQ(answer.document, c.document) << c.name;
      EXPECT_EQ(answer.logMessage, "") << c.name;
    } else {
      EXPECT_EQ(ErrorText(answer), c.text) << c.name;
      EXPECT_EQ(answer.logMessage, c.text) << c.name;
    }
  }
  // A capture that ran shows its reports, whatever outcome was there before.
  TestCapture capture;
  MemoryFileSystem fs;
  fs.now = kNow;
  fs.files["olt_a_capture.txt"] = {"failed 1765790000\nold failure\n", kNow - 10min};
  const CaptureRun run = RunOnA(capture, fs);
  ASSERT_TRUE(run.ran);
  EXPECT_EQ(AnswerOf(run, fs).document, kWhole);
  EXPECT_TRUE(fs.locked.empty()) << "the lock goes with the capture";
}

// Of two calls at once, the one that finds the lock held does not capture.
TEST(RunCapture, ALockHeldElsewhereHoldsOffADueCapture) {
  TestCapture capture;
  MemoryFileSystem fs;
  fs.locked.insert("olt_a.lck");
  const CaptureRun run = RunOnA(capture, fs);
  EXPECT_FALSE(run.ran);
  EXPECT_FALSE(run.failure);
  EXPECT_EQ(capture.reads, 0);
  EXPECT_TRUE(fs.calls.empty());
}

}  // namespace
}  // namespace util
