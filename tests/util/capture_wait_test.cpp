// A call beside a capture that another process runs: with no stored report
// it waits for that capture's lock and answers from what the capture left;
// with a stored report, or no capture beside it, it does not wait.
#include "util/capture_wait.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checked_files.h"
#include "fakes.h"
#include "util/capture.h"
#include "util/capture_outcome.h"
#include "util/command.h"
#include "util/lock_stamp.h"

namespace util {
namespace {

using namespace std::chrono_literals;
using fakes::FakeClock;
using fakes::MemoryFileSystem;

const clk::TimePoint kNow = clk::TimePoint(1765800000s);
const std::string kReport = "olt_a_slot_1.xml";
const std::string kStored = "<?xml version=\"1.0\"?><prtg><result>stored</result></prtg>";
const std::string kNew = "<?xml version=\"1.0\"?><prtg><result>new</result></prtg>";
const std::string kLock = "olt_a.lck";

// What the process that holds the lock does while the call waits.
enum class Holder {
  kKeepsIt,    // still capturing after the whole wait
  kCompletes,  // writes the report, records "completed", drops the lock
  kFails,      // records "failed", drops the lock
  kIsKilled,   // drops the lock with its outcome still "started"
};

TEST(CaptureWait, NoStoredReportWaitsForTheCaptureBeside) {
  const struct {
    const char* name;
    bool stored;      // kReport is there before the call
    bool lockBusy;    // another process holds the capture's lock
    Holder holder;
    bool waits;
    int status;
    std::string says;  // the document holds this
    int reads;         // of this call's own reader
  } cases[] = {
      {"a new OLT: the first capture completes", false, true, Holder::kCompletes, true, 0, kNew,
       0},
      {"a new OLT: the first capture fails", false, true, Holder::kFails, true, 1,
       "A captura da OLT a falhou em", 0},
      {"a new OLT: the first capture is killed", false, true, Holder::kIsKilled, true, 1,
       "não terminou", 0},
      {"a capture longer than the wait", false, true, Holder::kKeepsIt, true, 0,
       "Relatório olt_a_slot_1.xml ainda não existe", 0},
      {"a stored report is answered at once", true, true, Holder::kCompletes, false, 0,
       "Uma nova captura está em andamento desde", 0},
      {"no capture beside: this call captures", false, false, Holder::kKeepsIt, false, 0, kNew,
       1},
  };
  const OltFiles target = FilesOf("a");
  for (const auto& c : cases) {
    MemoryFileSystem fs;
    fs.now = kNow;
    FakeClock clock;
    clock.now = kNow;
    if (c.stored) fs.files[kReport] = {kStored, kNow - 2min};
    if (c.lockBusy) {
      // The holder has stamped and begun.
      fs.locked.insert(kLock);
      fs.files["olt_a.xml"] = {"stamp", kNow};
      fs.files["olt_a_capture.txt"] = {"started 1765800000\n", kNow};
    }
    fs.whileWaiting = [&fs, holder = c.holder] {
      switch (holder) {
        case Holder::kKeepsIt: return;
        case Holder::kCompletes:
          fs.files[kReport] = {kNew, kNow};
          fs.files["olt_a_capture.txt"] = {"completed 1765800010\n", kNow};
          break;
        case Holder::kFails:
          fs.files["olt_a_capture.txt"] = {"failed 1765800010\nErro capturando AuthList\n", kNow};
          break;
        case Holder::kIsKilled: break;
      }
      fs.locked.erase(kLock);
    };
    int reads = 0;
    CaptureKind kind = kOnlineCapture;
    kind.read = [&reads](const OltFiles&, oltclient::Olt&,
                         files::FileSystem& files, const clk::Clock&) {
      ++reads;
      EXPECT_TRUE(files.Replace(kReport, kNew).ok());
      return CaptureRead{};
    };
    fakes::FakeOlt olt;
    const CaptureRun run = RunCaptureOrWait(kind, target, kReport, olt, fs, clock, 45s);
    EXPECT_EQ(fs.waits, c.waits ? std::vector<std::chrono::milliseconds>{45s}
                                : std::vector<std::chrono::milliseconds>{})
        << c.name;
    EXPECT_EQ(reads, c.reads) << c.name;
    const Answer answer = CaptureAnswer(kReport, EscapedText::Fixed("no capture yet"), kind, run,
                                        target, fs, clock);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.document;
    EXPECT_NE(answer.document.find(c.says), std::string::npos) << c.name << ": " << answer.document;
    // Held afterwards only by the other process, when it still captures.
    const bool stillHeld = c.lockBusy && (!c.waits || c.holder == Holder::kKeepsIt);
    EXPECT_EQ(fs.locked.count(kLock), stillHeld ? 1u : 0u) << c.name;
  }
}

}  // namespace
}  // namespace util
