// The client against agents that are not ours: snmpsim (serving the rows
// that data/make_snmpsim_data.py writes) and net-snmp's snmpd. Expected values come
// from the data file and from net-snmp's own snmpbulkwalk, never from our
// codec. The suite starts both agents on fixed loopback ports and stops them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "agent_harness.h"
#include "snmp/client.h"

namespace snmptest {
namespace {

using std::chrono::milliseconds;
using snmp::ValueKind;

// The snmpd endpoint, its rocommunity line and the snmpbulkwalk command spell this address out as
// text, so a change here has to be made there too.
constexpr const char* kAddress = "127.0.0.1";
constexpr uint16_t kSnmpsimPort = 20171;
constexpr uint16_t kSnmpdPort = 20172;

// One row of the snmpsim data file, as the file states it.
struct Row {
  std::string name;  // with a leading dot
  ValueKind kind;
  uint8_t tag;
  int32_t integer = 0;
  std::string bytes;
};

// Takes two hex digits per byte, so 00ff gives the bytes 0x00 and 0xFF. The bound i + 1 < size
// drops a digit left over at the end, and std::stoi throws where a pair starts with no hex digit.
std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Where the suite wrote the data file that snmpsim serves.
std::string snmpsim_data_dir;

// Rows keep the order of the file, which ExpectBindings then requires of the client's answer. A
// file that can't be opened gives an empty list, not an error.
std::vector<Row> ReadSnmprec() {
  std::ifstream in(snmpsim_data_dir + "/interop.snmprec");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Only the first two bars split the line, so a value may hold bars itself. For example,
    // 1.3.6.1.2.1.1.5.0|4|interop gives the name .1.3.6.1.2.1.1.5.0, the tag 4 and the value
    // interop.
    size_t a = line.find('|'), b = line.find('|', a + 1);
    Row r;
    r.name = "." + line.substr(0, a);
    const std::string tag = line.substr(a + 1, b - a - 1), value = line.substr(b + 1);
    if (tag == "2") {
      r.kind = ValueKind::Integer, r.tag = 0x02, r.integer = std::stoi(value);
    } else if (tag == "4") {
      r.kind = ValueKind::OctetString, r.tag = 0x04, r.bytes = value;
    } else if (tag == "4x") {
      r.kind = ValueKind::OctetString, r.tag = 0x04, r.bytes = Unhex(value);
    } else if (tag == "5") {
      r.kind = ValueKind::Null, r.tag = 0x05;
    } else {
      // The file writes the tag in decimal, so 66 becomes 0x42. Apart from tag 66, these rows keep
      // integer 0 and empty bytes, and ExpectBindings demands the same of the client's value.
      r.kind = ValueKind::Other, r.tag = static_cast<uint8_t>(std::stoi(tag));
      // A Gauge32 (Unsigned32) carries its number, as an INTEGER does.
      if (tag == "66") r.integer = static_cast<int32_t>(static_cast<uint32_t>(std::stoul(value)));
    }
    rows.push_back(r);
  }
  return rows;
}

std::vector<Row> RowsUnder(const std::string& root) {
  std::vector<Row> under;
  for (const Row& r : ReadSnmprec()) {
    // The added dot keeps siblings out: a root ending in .4.1.1 must not match a name that goes on
    // with .4.1.10. It also leaves out an object named exactly like the root.
    if (r.name.rfind(root + ".", 0) == 0) under.push_back(r);
  }
  return under;
}

void ExpectBindings(const std::vector<snmp::VarBind>& got, const std::vector<Row>& expected) {
  // Guards the indexing below. A fatal failure returns from this helper alone, so the calling test
  // goes on after it.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(got[i].name, expected[i].name);
    EXPECT_EQ(got[i].value.kind, expected[i].kind);
    EXPECT_EQ(got[i].value.tag, expected[i].tag);
    EXPECT_EQ(got[i].value.integer, expected[i].integer);
    EXPECT_EQ(got[i].value.bytes, expected[i].bytes);
  }
}

// Runs once around the whole suite. A fatal failure in SetUp makes gtest skip the tests but still
// call TearDown, which therefore also has to cope with a start that got only part of the way.
class AgentsEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    // Set before a test runs, because ReadSnmprec builds its path from it.
    snmpsim_data_dir = dir_ + "/data";
    ASSERT_EQ(RunCommand({"mkdir", "-p", snmpsim_data_dir}), 0);
    // The script fills the directory before snmpsim is started on it.
    ASSERT_EQ(RunCommand({"/usr/bin/python3", SNMPSIM_DATA_SCRIPT, snmpsim_data_dir}), 0);
    ASSERT_EQ(RunCommand({SNMPSIM_AGENT, "start", kAddress, std::to_string(kSnmpsimPort),
                          snmpsim_data_dir, dir_ + "/snmpsim"}),
              0)
        << "snmpsimd did not start";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before snmpd reads it.
    std::ofstream(dir_ + "/snmpd.conf") << "rocommunity public 127.0.0.1\n";
    setenv("MIBS", "", 1);  // numeric output, no MIB files needed
    const std::string endpoint = "udp:127.0.0.1:" + std::to_string(kSnmpdPort);
    // With -f snmpd stays in the foreground instead of forking away, so snmpd_ holds the process
    // that Stop has to end. -C with -c limits the configuration to the file just written.
    ASSERT_TRUE(snmpd_.Start({"snmpd", "-f", "-Lf", dir_ + "/snmpd.log", "-C", "-c",
                              dir_ + "/snmpd.conf", "-p", dir_ + "/snmpd.pid", endpoint}));
    // A started process may not be listening yet, so snmpget asks until it gets an answer. With
    // 0.2 s per try and no retries, 100 tries that time out take about 20 s.
    for (int i = 0; i < 100; ++i) {
      if (RunCommand({"snmpget", "-v2c", "-c", "public", "-t", "0.2", "-r", "0",
                      std::string(kAddress) + ":" + std::to_string(kSnmpdPort),
                      "1.3.6.1.2.1.1.1.0"}) == 0) {
        return;
      }
    }
    FAIL() << "snmpd did not answer";
  }
  void TearDown() override {
    // Both agents stop before their directory goes, since it holds snmpd's log and pid file and
    // the data snmpsim serves.
    snmpd_.Stop();
    RunCommand({SNMPSIM_AGENT, "stop", dir_ + "/snmpsim"});
    RemoveTree(dir_);
  }

 private:
  std::string dir_;
  ChildProcess snmpd_;
};
// Registered during static initialization, before the tests run. gtest takes ownership of the
// object and deletes it.
const testing::Environment* const kAgents =
    testing::AddGlobalTestEnvironment(new AgentsEnvironment);

snmp::Client ClientOf(uint16_t port, const std::string& community) {
  snmp::Client c;
  c.Target = kAddress;
  c.Port = port;
  c.Community = community;
  c.Version = snmp::kVersion2c;
  c.Timeout = std::chrono::seconds(5);
  c.MaxOids = 90;
  // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that returns
  // a value.
  EXPECT_TRUE(snmp::ConnectIPv4(c).ok());
  return c;
}

const std::string kIndexColumn = ".1.3.6.1.4.1.5875.800.3.1.4.1.1";
const std::string kMacColumn = ".1.3.6.1.4.1.5875.800.3.1.4.1.6";
const std::string kStatusColumn = ".1.3.6.1.4.1.5875.800.3.10.1.1.11";

TEST(SnmpsimTest, GetOfNinetyOids) {
  std::vector<Row> rows = RowsUnder(kStatusColumn);
  // With fewer rows, resize would append empty ones, and substr(1) on an empty name throws.
  ASSERT_GE(rows.size(), 90u);
  rows.resize(90);
  std::vector<std::string> oids;
  for (const Row& r : rows) oids.push_back(r.name.substr(1));  // sent without the dot
  snmp::Client c = ClientOf(kSnmpsimPort, "interop");
  auto got = snmp::Get(c, oids);
  ASSERT_TRUE(got.ok()) << got.error();
  ExpectBindings(got.value(), rows);
}

// In version 2c a missing object is reported in its own binding and doesn't fail the request, so
// the second name must still bring its value.
TEST(SnmpsimTest, GetOfMissingObjectsGivesNoValue) {
  snmp::Client c = ClientOf(kSnmpsimPort, "interop");
  auto got = snmp::Get(c, {"1.3.6.1.4.1.99999.2.99", "1.3.6.1.2.1.1.5.0"});
  ASSERT_TRUE(got.ok()) << got.error();
  ASSERT_EQ(got.value().size(), 2u);
  EXPECT_TRUE(got.value()[0].value.IsException());
  EXPECT_TRUE(got.value()[0].value.IsAbsent());
  EXPECT_EQ(got.value()[1].value.bytes, "interop");
}

TEST(SnmpsimTest, WalksOverManyPages) {
  const std::vector<Row> rows = RowsUnder(kIndexColumn);
  // More rows than 255, the largest page size tried below, so one page of that size can't bring
  // the column.
  ASSERT_EQ(rows.size(), 300u);
  for (uint8_t max_repetitions : {0, 7, 255}) {  // 0: pages of 50
    // Widened because a uint8_t would be printed as a character.
    SCOPED_TRACE(int{max_repetitions});
    snmp::Client c = ClientOf(kSnmpsimPort, "interop");
    c.MaxRepetitions = max_repetitions;
    auto got = snmp::BulkWalkAll(c, kIndexColumn.substr(1));
    ASSERT_TRUE(got.ok()) << got.error();
    ExpectBindings(got.value(), rows);
    snmp::Close(c.Conn);
  }
}

TEST(SnmpsimTest, EveryValueKindAndRawOctets) {
  snmp::Client c = ClientOf(kSnmpsimPort, "interop");
  for (const std::string& root : {std::string(".1.3.6.1.4.1.99999.2"), kMacColumn}) {
    SCOPED_TRACE(root);
    auto got = snmp::BulkWalkAll(c, root);
    ASSERT_TRUE(got.ok()) << got.error();
    ExpectBindings(got.value(), RowsUnder(root));
  }
}

// Asked past its last object, an agent answers with endOfMibView. If the walk kept that marker as
// a binding, the size check in ExpectBindings would fail.
TEST(SnmpsimTest, WalkEndsAtTheEndOfTheMib) {
  snmp::Client c = ClientOf(kSnmpsimPort, "interop");
  c.MaxRepetitions = 10;
  ASSERT_TRUE(snmp::ConnectIPv4(c).ok());  // a connection sends with its settings
  auto got = snmp::BulkWalkAll(c, "1.3.6.1.4.1.99999.9");
  ASSERT_TRUE(got.ok()) << got.error();
  ExpectBindings(got.value(), RowsUnder(".1.3.6.1.4.1.99999.9"));
}

TEST(SnmpsimTest, WalkOfALeafOrOfNothing) {
  snmp::Client c = ClientOf(kSnmpsimPort, "interop");
  // A leaf: GETBULK answers with the next object, so the GET of the root
  // brings the leaf itself.
  auto leaf = snmp::BulkWalkAll(c, "1.3.6.1.2.1.1.1.0");
  ASSERT_TRUE(leaf.ok()) << leaf.error();
  ASSERT_EQ(leaf.value().size(), 1u);
  EXPECT_EQ(leaf.value()[0].name, ".1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(leaf.value()[0].value.bytes, "interop test agent");
  // Nothing there: the GET of the root answers with an exception.
  auto none = snmp::BulkWalkAll(c, "1.3.6.1.4.1.99999.5");
  ASSERT_TRUE(none.ok()) << none.error();
  // An empty subtree is a success with no bindings, not an error.
  EXPECT_TRUE(none.value().empty());
}

TEST(SnmpsimTest, UnknownCommunityTimesOut) {
  snmp::Client c = ClientOf(kSnmpsimPort, "nosuchcommunity");
  c.Timeout = milliseconds(300);
  // ClientOf connected with a timeout of 5 s, so the client connects again after the change to 300
  // ms.
  ASSERT_TRUE(snmp::ConnectIPv4(c).ok());
  auto got = snmp::Get(c, {"1.3.6.1.2.1.1.1.0"});
  EXPECT_EQ(got.error(), "no answer in 300 ms to 3 sends");
  EXPECT_EQ(got.status().code(), core::Code::kNoAnswer) << "nothing came from the agent";
}

// net-snmp's view of a subtree: name and type word of every binding.
struct NetSnmpBinding {
  std::string name, type, value;
};

// A line such as .1.3.6.1.2.1.1.7.0 = INTEGER: 72 becomes that name, the type INTEGER and the
// value 72. If the command can't be run the list is empty, which the caller's size check catches.
std::vector<NetSnmpBinding> NetSnmpWalk(const std::string& root) {
  const std::string command = "snmpbulkwalk -v2c -c public -On -t 2 -r 1 127.0.0.1:" +
                              std::to_string(kSnmpdPort) + " " + root;
  std::vector<NetSnmpBinding> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line(buffer);
    size_t eq = line.find(" = ");
    if (line.empty() || line[0] != '.' || eq == std::string::npos) continue;  // wrapped values
    NetSnmpBinding b;
    b.name = line.substr(0, eq);
    std::string rest = line.substr(eq + 3);
    size_t colon = rest.find(": ");
    if (colon != std::string::npos && rest[0] != '"') {
      b.type = rest.substr(0, colon);
      // Still ends in the newline that fgets keeps; the loop below trims it so that values compare
      // as plain text.
      b.value = rest.substr(colon + 2);
    } else {
      b.type = "STRING";  // an empty string prints as ""
    }
    while (!b.value.empty() && (b.value.back() == '\n' || b.value.back() == ' ')) b.value.pop_back();
    out.push_back(b);
  }
  pclose(pipe);
  return out;
}

// Types such as Timeticks, OID and Counter32 fall through to Other, the kind the client must
// report for them.
ValueKind KindOfNetSnmpType(const std::string& type) {
  if (type == "INTEGER") return ValueKind::Integer;
  if (type == "STRING" || type == "Hex-STRING") return ValueKind::OctetString;
  if (type == "NULL") return ValueKind::Null;
  return ValueKind::Other;
}

TEST(SnmpdTest, WalksAgreeWithNetSnmp) {
  for (const char* root : {".1.3.6.1.2.1.1", ".1.3.6.1.2.1.2.2"}) {
    SCOPED_TRACE(root);
    const std::vector<NetSnmpBinding> expected = NetSnmpWalk(root);
    // An empty or failed net-snmp walk would otherwise leave nothing to compare.
    ASSERT_GT(expected.size(), 5u);
    snmp::Client c = ClientOf(kSnmpdPort, "public");
    c.MaxRepetitions = 5;
    auto got = snmp::BulkWalkAll(c, root);
    ASSERT_TRUE(got.ok()) << got.error();
    ASSERT_EQ(got.value().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const snmp::VarBind& vb = got.value()[i];
      SCOPED_TRACE(expected[i].name);
      EXPECT_EQ(vb.name, expected[i].name);
      EXPECT_EQ(vb.value.kind, KindOfNetSnmpType(expected[i].type)) << expected[i].type;
      // Counters and time ticks can move between the two walks; being of kind Other, they are
      // compared by name and kind alone. Integers print as bare numbers because SetUp loads no
      // MIBs.
      if (vb.value.kind == ValueKind::Integer) {
        EXPECT_EQ(std::to_string(vb.value.integer), expected[i].value);
      }
      // net-snmp prints text in quotes, so the bytes abc are compared as "abc". Hex-STRING values,
      // empty strings and names starting with .1.3.6.1.2.1.1.9 are left out here.
      if (expected[i].type == "STRING" && !expected[i].value.empty() &&
          expected[i].name.rfind(".1.3.6.1.2.1.1.9", 0) != 0) {
        EXPECT_EQ("\"" + vb.value.bytes + "\"", expected[i].value);
      }
    }
  }
}

TEST(SnmpdTest, GetOfAMissingObject) {
  snmp::Client c = ClientOf(kSnmpdPort, "public");
  auto got = snmp::Get(c, {"1.3.6.1.2.1.1.99.0", "1.3.6.1.2.1.1.1.0"});
  ASSERT_TRUE(got.ok()) << got.error();
  ASSERT_EQ(got.value().size(), 2u);
  EXPECT_EQ(got.value()[0].value.kind, ValueKind::NoSuchObject);
  EXPECT_EQ(got.value()[1].value.kind, ValueKind::OctetString);
  // The description depends on the host, so the test asks only for some text.
  EXPECT_FALSE(got.value()[1].value.bytes.empty());
}

}  // namespace
}  // namespace snmptest
