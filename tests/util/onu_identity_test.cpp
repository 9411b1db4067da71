// An ONU's identity from the octets of its MAC column, as the state
// documents show it, and the packed MACs the capture keeps per position.
#include "util/onu_identity.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "built_documents.h"
#include "tree_records.h"
#include "util/state_report.h"

namespace util {

namespace {

using testing_records::Onu;

std::string TextOf(const std::string& document) {
  const size_t begin = document.find("<text>");
  if (begin == std::string::npos) return "";
  return document.substr(begin + 6, document.find("</text>") - begin - 6);
}

std::string Octets(std::initializer_list<int> octets) {
  std::string out;
  for (int o : octets) out.push_back(static_cast<char>(o));
  return out;
}

std::string Counting(int from, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(from + i));
  return out;
}

std::string HexPairs(int from, int count) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ':';
    out += kHex[(from + i) >> 4];
    out += kHex[(from + i) & 0xF];
  }
  return out;
}

// Each value: the identity, and the entry of the ONU at 1/3:12, recently
// cut, in its slot's state document (escaped as the document holds it).
TEST(OnuIdentity, TextHexOrPlaceAlone) {
  const std::string letters40 = Counting('A', 26) + Counting('0', 10) + "abcd";
  struct Case {
    const char* name;
    std::string octets;
    std::string identity;
    std::string entry;
  };
  const Case cases[] = {
      {"a GPON serial", "FHTT01030001", "FHTT01030001", "1/3:12 FHTT01030001"},
      {"a binary EPON MAC", Octets({0x00, 0x0a, 0x02, 0x01, 0x00, 0x01}), "00:0a:02:01:00:01",
       "1/3:12 00:0a:02:01:00:01"},
      {"octets that need XML escaping", "A&B<C>D\"'", "A&B<C>D\"'",
       "1/3:12 A&amp;B&lt;C&gt;D\"'"},
      // The message is escaped as log lines are: a backslash doubled.
      {"a backslash, escaped", "FH\\TT", "FH\\TT", "1/3:12 FH\\\\TT"},
      {"a non-printable octet among letters", "FHTT\x7f" "01",
       "46:48:54:54:7f:30:31", "1/3:12 46:48:54:54:7f:30:31"},
      {"a space is no text", "FH TT", "46:48:20:54:54", "1/3:12 46:48:20:54:54"},
      {"a NUL at the end", Octets({'F', 'H', 0}), "46:48:00", "1/3:12 46:48:00"},
      {"an octet above ASCII", "\xc3\xa9", "c3:a9", "1/3:12 c3:a9"},
      {"the edges of printable", "!~", "!~", "1/3:12 !~"},
      {"32 octets, whole", letters40.substr(0, 32), letters40.substr(0, 32),
       "1/3:12 " + letters40.substr(0, 32)},
      {"33 octets: the first 32", letters40.substr(0, 33), letters40.substr(0, 32) + "...",
       "1/3:12 " + letters40.substr(0, 32) + "..."},
      {"40 octets: the first 32", letters40, letters40.substr(0, 32) + "...",
       "1/3:12 " + letters40.substr(0, 32) + "..."},
      {"40 binary octets: the first 32 in hex", Counting(0, 40), HexPairs(0, 32) + "...",
       "1/3:12 " + HexPairs(0, 32) + "..."},
      {"300 octets", std::string(300, 'Z'), std::string(32, 'Z') + "...",
       "1/3:12 " + std::string(32, 'Z') + "..."},
      {"an empty value: the place alone", "", "", "1/3:12"},
  };
  const oltclient::OnuOnlineStatus cut = Onu(1, 3, 12, oltclient::kStatusFiberCut);
  for (const Case& c : cases) {
    const OnuMac mac = MacOf(c.octets);
    EXPECT_EQ(OnuIdentity(mac), c.identity) << c.name;

    OnuHistoryFacts facts;
    facts.Onus = {OnuFact{cut.OIDNumber, true, false, mac}};
    const built_documents::Built built = built_documents::Collect(
        [&](const OltOnlineStatus& tree, const ReportSink& sink) {
          BuildStateReports(tree, facts, sink);
        },
        testing_records::SortedTree({cut}));
    ASSERT_EQ(built.slots.size(), 1u) << c.name;
    EXPECT_EQ(TextOf(built.slots[0].second),
              "Cortes de fibra recentes: Pon 03 1; ONUs afetadas: " + c.entry)
        << c.name;
  }
}

// Rows added in any order are found by position: the first row of a
// position given twice, values kept up to 32 octets with their length, an
// empty value, and nothing for a position without a row; the rows in
// position order, each with its place in the order of Add.
TEST(OnuMacs, FindsTheFirstRowOfEachPosition) {
  OnuMacs macs;
  macs.Reserve(5, 64);
  macs.Add(30, "third");
  macs.Add(10, "first");
  macs.Add(20, std::string(40, 'L'));
  macs.Add(10, "second row of 10");
  macs.Add(5, "");
  macs.Sort();
  EXPECT_EQ(macs.size(), 5u);
  // By position, and within one position by order of Add, each row with
  // the number of Adds before it.
  const std::vector<std::pair<uint32_t, uint32_t>> byPosition = {
      {5, 4}, {10, 1}, {10, 3}, {20, 2}, {30, 0}};
  std::vector<std::pair<uint32_t, uint32_t>> rows;
  for (const uint64_t row : macs.ByPosition()) rows.emplace_back(PositionOfRow(row), AddOfRow(row));
  EXPECT_EQ(rows, byPosition);
  const auto identity = [&](uint32_t oid) { return OnuIdentity(macs.Find(oid)); };
  EXPECT_EQ(identity(10), "first");
  EXPECT_EQ(identity(20), std::string(32, 'L') + "...");
  EXPECT_EQ(macs.Find(20).Length, 255);
  EXPECT_EQ(identity(30), "third");
  EXPECT_EQ(macs.Find(5).Length, 0);
  for (uint32_t missing : {0u, 6u, 15u, 31u, 0xFFFFFFFFu}) {
    EXPECT_EQ(macs.Find(missing).Length, 0) << missing;
  }
  EXPECT_EQ(OnuMacs().Find(10).Length, 0);
}

}  // namespace

}  // namespace util
