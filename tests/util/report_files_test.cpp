#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "disk_files.h"
#include "fakes.h"
#include "online_documents.h"
#include "tree_records.h"
#include "util/filenames.h"
#include "util/report.h"

namespace util {

namespace {

namespace fs = std::filesystem;
using online_documents::Channel;
using online_documents::kHead;
using testing_records::Onu;
using testing_records::SortedTree;
using testfiles::Put;
using testfiles::Slurp;

const OltFiles kTarget = OltFiles::For("10.0.0.1").value();

// The report step over the real file system in the working directory; the
// texts of its failures.
std::vector<std::string> Write(const OltOnlineStatus& tree) {
  std::vector<std::string> texts;
  for (const core::Status& failed : writeReports(kTarget, tree, files::RealFileSystem())) {
    EXPECT_EQ(failed.code(), core::Code::kFileWrite) << failed.text();
    texts.push_back(failed.text());
  }
  return texts;
}

// Each test runs in a fresh empty directory, its working directory, since
// the report step writes relative to it.
class ReportFiles : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/report_files_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    previousUmask_ = umask(022);
  }
  void TearDown() override {
    umask(previousUmask_);
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  // Every entry of the working directory, hidden ones included.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }

  fs::path dir_;
  fs::path previous_;
  mode_t previousUmask_ = 0;
};

TEST_F(ReportFiles, WritesTheDocumentsUnderTheirNames) {
  Write(online_documents::WorkedExample());
  EXPECT_EQ(Listing(), (std::set<std::string>{"olt_10.0.0.1_slot_1.xml", "olt_10.0.0.1_online.xml"}));
  EXPECT_EQ(Slurp("olt_10.0.0.1_slot_1.xml"), online_documents::kWorkedExampleSlot1);
  EXPECT_EQ(Slurp("olt_10.0.0.1_online.xml"), online_documents::kWorkedExampleOlt);
}

TEST_F(ReportFiles, EmptyTreeWritesOnlyTheOltFile) {
  Write(OltOnlineStatus{});
  EXPECT_EQ(Listing(), (std::set<std::string>{"olt_10.0.0.1_online.xml"}));
  EXPECT_EQ(Slurp("olt_10.0.0.1_online.xml"), online_documents::kEmptyOlt);
}

// A longer old document is replaced whole, and the file of a slot that is no
// longer in the tree is left as it was.
TEST_F(ReportFiles, ReplacesOldReportsAndKeepsThoseOfAbsentSlots) {
  const std::string stale(5000, 'x');
  Put("olt_10.0.0.1_slot_5.xml", stale);
  Put("olt_10.0.0.1_online.xml", stale);
  Write(SortedTree({Onu(5, 2, 1, 3), Onu(6, 1, 1, 1)}));
  EXPECT_EQ(Slurp("olt_10.0.0.1_slot_5.xml"),
            kHead + Channel("Total", 0) + Channel("Pon 02", 0) + "</prtg>");
  EXPECT_EQ(Slurp("olt_10.0.0.1_slot_6.xml"),
            kHead + Channel("Total", 1) + Channel("Pon 01", 1) + "</prtg>");
  EXPECT_EQ(Slurp("olt_10.0.0.1_online.xml"),
            kHead + Channel("Total", 1) + Channel("Slot 05", 0) + Channel("Slot 06", 1) + "</prtg>");

  Put("olt_10.0.0.1_slot_9.xml", "old slot 9");
  Write(SortedTree({Onu(6, 1, 1, 3)}));
  EXPECT_EQ(Slurp("olt_10.0.0.1_slot_9.xml"), "old slot 9");
  EXPECT_EQ(Slurp("olt_10.0.0.1_slot_5.xml"),
            kHead + Channel("Total", 0) + Channel("Pon 02", 0) + "</prtg>");
  EXPECT_EQ(Slurp("olt_10.0.0.1_slot_6.xml"),
            kHead + Channel("Total", 0) + Channel("Pon 01", 0) + "</prtg>");
  EXPECT_EQ(Listing().size(), 4u);  // no temporary file left over
}

TEST_F(ReportFiles, ReportsAreReadableByAll) {
  Write(SortedTree({Onu(3, 1, 1, 1)}));
  for (const std::string name : {"olt_10.0.0.1_slot_3.xml", "olt_10.0.0.1_online.xml"}) {
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
  }
}

// The slot number in a file name is not padded; the one in a channel is.
TEST_F(ReportFiles, SlotNumbersOutsideTheCommandLineRangeGetFiles) {
  Write(SortedTree({Onu(0, 1, 1, 1), Onu(17, 1, 1, 1), Onu(130, 1, 1, 1)}));
  EXPECT_EQ(Listing(), (std::set<std::string>{"olt_10.0.0.1_slot_0.xml", "olt_10.0.0.1_slot_17.xml",
                                              "olt_10.0.0.1_slot_130.xml",
                                              "olt_10.0.0.1_online.xml"}));
  EXPECT_EQ(Slurp("olt_10.0.0.1_online.xml"),
            kHead + Channel("Total", 3) + Channel("Slot 00", 1) + Channel("Slot 17", 1) +
                Channel("Slot 130", 1) + "</prtg>");
}

// The failure of a report `name` that could not be written because a
// directory stands at its name.
std::string DirectoryInTheWay(const std::string& name) {
  return "Erro gerando arquivo onlineslot " + name + ": rename " + name + ": Is a directory";
}

// A directory where slot 2's report should go: its write fails, the failure
// is passed back once, the other files are written, and the per-OLT document still
// counts slot 2.
TEST_F(ReportFiles, FailedSlotWriteIsPassedBackAndTheStepGoesOn) {
  fs::create_directory("olt_10.0.0.1_slot_2.xml");
  Put("olt_10.0.0.1_slot_2.xml/keep", "in the way");

  EXPECT_EQ(Write(SortedTree({Onu(1, 1, 1, 1), Onu(2, 1, 1, 1), Onu(2, 4, 1, 1), Onu(3, 1, 1, 1)})),
            std::vector<std::string>{DirectoryInTheWay("olt_10.0.0.1_slot_2.xml")});
  EXPECT_EQ(Listing(), (std::set<std::string>{"olt_10.0.0.1_slot_1.xml", "olt_10.0.0.1_slot_2.xml",
                                              "olt_10.0.0.1_slot_3.xml",
                                              "olt_10.0.0.1_online.xml"}));
  EXPECT_TRUE(fs::is_directory("olt_10.0.0.1_slot_2.xml"));
  EXPECT_EQ(Slurp("olt_10.0.0.1_slot_2.xml/keep"), "in the way");
  EXPECT_EQ(Slurp("olt_10.0.0.1_slot_1.xml"),
            kHead + Channel("Total", 1) + Channel("Pon 01", 1) + "</prtg>");
  EXPECT_EQ(Slurp("olt_10.0.0.1_slot_3.xml"),
            kHead + Channel("Total", 1) + Channel("Pon 01", 1) + "</prtg>");
  EXPECT_EQ(Slurp("olt_10.0.0.1_online.xml"),
            kHead + Channel("Total", 4) + Channel("Slot 01", 1) + Channel("Slot 02", 2) +
                Channel("Slot 03", 1) + "</prtg>");
}

// The per-OLT file's failure has the same beginning, and names its own file.
TEST_F(ReportFiles, FailedOltWriteHasTheSameTextWithItsFile) {
  fs::create_directory("olt_10.0.0.1_online.xml");
  EXPECT_EQ(Write(SortedTree({Onu(4, 1, 1, 1)})),
            std::vector<std::string>{DirectoryInTheWay("olt_10.0.0.1_online.xml")});
  EXPECT_EQ(Listing(), (std::set<std::string>{"olt_10.0.0.1_slot_4.xml", "olt_10.0.0.1_online.xml"}));
  EXPECT_TRUE(fs::is_directory("olt_10.0.0.1_online.xml"));
}

// The one writer of every report kind: each failed write begins with the
// same text and names its file and the reason, escaped as in every log line,
// with the file system's reason as it was for its cause.
TEST(WriteReportFiles, FailuresNameTheFileAndTheReason) {
  fakes::MemoryFileSystem files;
  files.refused = {{"olt_a\nb\x1b_status_slot_1.xml", "open x: bad \xff"},
                   {"olt_a\nb\x1b_status.xml", "rename olt_a_status.xml: No space left"}};
  const std::vector<core::Status> failed = WriteReportFiles(
      OltFiles::For("a\nb\x1b").value(),
      {&OltFiles::filenameStatusSlot, &OltFiles::filenameStatusOlt, "statusslot", "statusolt"},
      [](const ReportSink& sink) {
        sink(ReportDocument{false, 1, "slot"});
        sink(ReportDocument{true, 0, "olt"});
      },
      files);
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].text(),
            "Erro gerando arquivo statusslot olt_a\\nb\\x1b_status_slot_1.xml: open x: bad \\xff");
  EXPECT_EQ(failed[0].cause(), "open x: bad \xff");
  EXPECT_EQ(failed[1].text(),
            "Erro gerando arquivo statusolt olt_a\\nb\\x1b_status.xml: rename olt_a_status.xml: "
            "No space left");
  for (const core::Status& f : failed) EXPECT_EQ(f.code(), core::Code::kFileWrite);
}

// Slot files go out in ascending slot order, each replaced whole, then the
// per-OLT file; a failure stops nothing.
TEST(ReportStep, ReplacesEachFileInOrderAndCarriesOnAfterFailures) {
  fakes::MemoryFileSystem files;
  files.refused = {{"olt_a_slot_2.xml", "refused"}, {"olt_a_online.xml", "refused"}};
  const std::vector<core::Status> failed = writeReports(
      OltFiles::For("a").value(), SortedTree({Onu(3, 1, 1, 1), Onu(1, 1, 1, 1), Onu(2, 1, 1, 1)}),
      files);

  EXPECT_EQ(files.calls, (std::vector<std::string>{"replace olt_a_slot_1.xml",
                                                   "replace olt_a_slot_2.xml",
                                                   "replace olt_a_slot_3.xml",
                                                   "replace olt_a_online.xml"}));
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].text(), "Erro gerando arquivo onlineslot olt_a_slot_2.xml: refused");
  EXPECT_EQ(failed[1].text(), "Erro gerando arquivo onlineslot olt_a_online.xml: refused");
  for (const core::Status& f : failed) EXPECT_EQ(f.cause(), "refused");
}

}  // namespace

}  // namespace util
