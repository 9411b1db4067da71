// The health report: its channels and their order, the text that names what
// is wrong worst first or sums up an OLT in good health, the tables an OLT
// does not offer, the escaping and cut of the text, and the writing of its
// one file. Each case is a small OLT built in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "oltclient/health.h"
#include "util/error_document.h"
#include "util/filenames.h"
#include "util/health_report.h"

namespace util {

namespace {

using oltclient::CardRow;
using oltclient::Cell;
using oltclient::OltHealth;
using oltclient::PonRow;

constexpr int32_t kGC8B = 527;  // a line card SlotType names
constexpr int32_t kHSWA = 355;  // a management card SlotType names
// Cells that are no reading: an OCTET STRING, say, and a five-byte INTEGER.
constexpr Cell kOtherType = Cell::Of(oltclient::CellState::kOtherType);
// The cell keeps the number it was sent, 2^32 - 1, beside its state, so a text can quote
// 4294967295 while no channel takes it as a value.
constexpr Cell kAboveInt32 = Cell::Of(oltclient::CellState::kOutOfRange, 4294967295);

// CPU and memory are in hundredths of a percent: the defaults 475 and 3000 stand for 4.75 % and
// 30.00 %. Both lie under the 80 % limit and under the management card's figures in Healthy(), so
// a row added with them moves no "Busiest" channel.
CardRow Line(uint32_t slot, Cell type, Cell status, Cell cpu = 475, Cell memory = 3000) {
  return CardRow{slot, type, status, cpu, memory};
}
// A management card row has no status, so the status is left empty here. The report neither names
// that as a gap nor counts the card as not normal.
CardRow Management(uint32_t slot, Cell type, Cell cpu, Cell memory) {
  return CardRow{slot, type, std::nullopt, cpu, memory};
}
// The first field packs both numbers into one: slot times 2^25 plus pon times 2^19. Slot 11, PON 3
// gives 369098752 + 1572864 = 370671616. Distinct pairs stay distinct as long as pon is below 64
// and slot below 128.
PonRow Pon(uint8_t slot, uint8_t pon, Cell enabled, Cell link, Cell onus) {
  return PonRow{uint32_t{slot} * 33554432u + uint32_t{pon} * 524288u, slot, pon, enabled, link,
                onus};
}

// An OLT in good health: two line cards, one management card, three PONs
// (one of them disabled and down, one without ONUs and down), 41 °C.
OltHealth Healthy() {
  OltHealth health;
  // The leading true marks a table the OLT offers; a table reset to {} counts as not offered. Slot
  // 2 has type 0, an empty slot, so its status 0 and zero figures belong to no card.
  health.LineCards = {true, {Line(1, kGC8B, 1, 475, 3000), Line(2, 0, 0, 0, 0),
                             Line(3, kGC8B, 1, 1200, 2500)}};
  // This card holds the highest figures of the whole OLT, 20.50 % CPU and 40.00 % memory, so both
  // "Busiest" channels come from it until a case changes them.
  health.ManagementCards = {true, {Management(9, kHSWA, 2050, 4000)}};
  // Two PONs have no link, yet neither is down: 1/2 is disabled although it has 12 ONUs, and 3/1
  // is enabled but has none. Only 1/1 is up.
  health.PonPorts = {true, {Pon(1, 1, 1, 1, 64), Pon(1, 2, 0, 0, 12), Pon(3, 1, 1, 0, 0)}};
  health.Temperature = 41;
  return health;
}

// This head names no encoding, unlike the head of the error document, so the two kinds of document
// can't share one constant.
const std::string kHead = "<?xml version=\"1.0\"?><prtg>";
// PRTG warns only above the maximum, so 55 is still well and 56 is the first warning. The text
// follows the same edge.
std::string Temperature(int value) {
  return "<result><channel>Temperature</channel><value>" + std::to_string(value) +
         "</value><unit>Temperature</unit><LimitMode>1</LimitMode>"
         "<LimitMaxWarning>55</LimitMaxWarning></result>";
}
// With errorFromOne the maximum is 0, and PRTG reports an error above it: 0 is well and 1 is
// already an error. The plain counts carry no limit at all.
std::string Count(const std::string& name, int value, bool errorFromOne = false) {
  return "<result><channel>" + name + "</channel><value>" + std::to_string(value) +
         "</value><unit>Count</unit>" +
         (errorFromOne ? "<LimitMode>1</LimitMode><LimitMaxError>0</LimitMaxError>" : "") +
         "</result>";
}
// The value is passed as text because its two decimals are part of what is compared: 2050 must
// come out as "20.50", not "20.5". The float element is what lets PRTG read decimals.
std::string Percent(const std::string& name, const std::string& value) {
  return "<result><channel>" + name + "</channel><value>" + value +
         "</value><float>1</float><unit>Percent</unit><LimitMode>1</LimitMode>"
         "<LimitMaxWarning>80</LimitMaxWarning></result>";
}
// Includes the end of the document. Searching a report for this string therefore checks the whole
// text, from its first word to its last, and that nothing follows it; a further fault or gap in
// the text would make the search fail.
std::string Text(const std::string& text) { return "<text>" + text + "</text></prtg>"; }

// The only case that compares a whole report with all its channels, so it alone fixes their order;
// the cases below search for single pieces. Cards is 3 for slots 1, 3 and 9, since slot 2 is
// empty.
TEST(HealthReport, AWellOltHasEveryChannelInOrderAndASummary) {
  EXPECT_EQ(BuildHealthReport(Healthy(), "10.0.0.1"),
            kHead + Temperature(41) + Count("Cards not normal", 0, true) +
                Count("PONs down", 0, true) + Percent("Busiest card CPU", "20.50") +
                Percent("Busiest card memory", "40.00") + Count("Cards", 3) +
                Count("PONs up", 1) + Text("3 placas normais, 1 PONs no ar, 41 °C"));
}

// What is wrong, and the text and channels that must show it.
struct WrongCase {
  const char* what;
  // A plain function pointer, so the lambdas in the table can't capture anything: each may only
  // alter the OLT it is handed.
  void (*change)(OltHealth&);
  std::string text;
  int notNormal;
  int ponsDown;
};

// A fault replaces the summary instead of joining it, and several faults are joined by "; ". Each
// limit is tried on both sides where it matters: 55 °C is well and 56 °C is named, and a CPU of
// 8001 is named as 80.01 %. A type without a name is shown as its number.
TEST(HealthReport, WhatIsWrongIsNamedWorstFirst) {
  const std::vector<WrongCase> cases = {
      {"a card not talking",
       [](OltHealth& h) { h.LineCards.Rows[2].Status = 0; },
       "Slot 03 GC8B: comunicação interrompida", 1, 0},
      {"a card of a type with no name, another status",
       [](OltHealth& h) { h.LineCards.Rows[0] = Line(12, 99999, 7); },
       "Slot 12 99999: estado 7", 1, 0},
      {"an empty slot whose status is 0 is no card",
       [](OltHealth& h) { h.LineCards.Rows[1].Status = 0; },
       "3 placas normais, 1 PONs no ar, 41 °C", 0, 0},
      {"a PON down with ONUs",
       [](OltHealth& h) { h.PonPorts.Rows.push_back(Pon(11, 3, 1, 0, 64)); },
       "PON 11/3 fora do ar, 64 ONUs autorizadas", 0, 1},
      {"a disabled PON or one without ONUs is not down",
       [](OltHealth& h) { h.PonPorts.Rows.push_back(Pon(11, 4, 0, 0, 64)); },
       "3 placas normais, 1 PONs no ar, 41 °C", 0, 0},
      {"temperature over the limit",
       [](OltHealth& h) { h.Temperature = 56; },
       "Temperatura 56 °C", 0, 0},
      {"temperature at the limit",
       [](OltHealth& h) { h.Temperature = 55; },
       "3 placas normais, 1 PONs no ar, 55 °C", 0, 0},
      {"a busy management card",
       [](OltHealth& h) { h.ManagementCards.Rows[0].Cpu = 8001; },
       "Slot 09 HSWA: CPU 80.01 %", 0, 0},
      {"a line card's memory full",
       [](OltHealth& h) { h.LineCards.Rows[0].Memory = 9950; },
       "Slot 01 GC8B: memória 99.50 %", 0, 0},
      {"everything at once, worst first",
       [](OltHealth& h) {
         // The faults are set in the reverse of the order expected in the text, so the order must
         // come from the report's own ranking: card status, PON, busy card, temperature.
         h.Temperature = 70;
         h.ManagementCards.Rows[0].Cpu = 9000;
         h.PonPorts.Rows.push_back(Pon(3, 2, 1, 0, 5));
         h.LineCards.Rows[0].Status = 0;
       },
       "Slot 01 GC8B: comunicação interrompida; PON 3/2 fora do ar, 5 ONUs autorizadas; "
       "Slot 09 HSWA: CPU 90.00 %; Temperatura 70 °C",
       1, 1},
  };
  for (const WrongCase& c : cases) {
    // Every case starts from a new healthy OLT, so no change carries over into the next case and
    // the expected numbers can be read from Healthy() plus one change.
    OltHealth health = Healthy();
    c.change(health);
    const std::string report = BuildHealthReport(health, "10.0.0.1");
    EXPECT_NE(report.find(Text(c.text)), std::string::npos) << c.what << "\n" << report;
    EXPECT_NE(report.find(Count("Cards not normal", c.notNormal, true)), std::string::npos)
        << c.what;
    EXPECT_NE(report.find(Count("PONs down", c.ponsDown, true)), std::string::npos) << c.what;
  }
}

TEST(HealthReport, CardsCountEachSlotOnceOverBothTables) {
  OltHealth health = Healthy();
  // A management card listed in the line-card table too, and an empty
  // management slot.
  health.LineCards.Rows.push_back(Line(9, kHSWA, 1));
  // Type 0 makes this slot empty. If its 9900 were counted, the busiest CPU would read 99.00
  // instead of 20.50, and Cards would be 4.
  health.ManagementCards.Rows.push_back(Management(10, 0, 9900, 9900));
  const std::string report = BuildHealthReport(health, "10.0.0.1");
  // Slot 9 now stands in both tables but is one card: slots 1, 3 and 9 give 3, where adding up the
  // rows with a card would give 4.
  EXPECT_NE(report.find(Count("Cards", 3)), std::string::npos) << report;
  // The empty slot's figures are nobody's.
  EXPECT_NE(report.find(Percent("Busiest card CPU", "20.50")), std::string::npos) << report;
}

// A table the OLT does not offer: its channels go, the text names it.
struct GapCase {
  const char* what;
  void (*change)(OltHealth&);
  // Searched for anywhere in the report, not just among the channels. "Cards" is therefore written
  // with its tags, to mean that one channel name.
  std::vector<std::string> absent;
  std::string text;
};

TEST(HealthReport, ATableNotOfferedLeavesItsChannelsOutAndIsNamed) {
  const std::vector<GapCase> cases = {
      {"no temperature", [](OltHealth& h) { h.Temperature.reset(); }, {"Temperature"},
       "3 placas normais, 1 PONs no ar; esta OLT não oferece a temperatura"},
      {"no PON table", [](OltHealth& h) { h.PonPorts = {}; }, {"PONs down", "PONs up"},
       "3 placas normais, 41 °C; esta OLT não oferece a tabela de portas PON"},
      {"no management cards", [](OltHealth& h) { h.ManagementCards = {}; }, {},
       "2 placas normais, 1 PONs no ar, 41 °C; esta OLT não oferece a tabela de placas de gerência"},
      {"no card table at all",
       [](OltHealth& h) {
         // Both tables must go before the card channels do. In the case before, the line cards
         // alone still fill them, and the summary counts 2 cards.
         h.ManagementCards = {};
         h.LineCards = {};
       },
       {"Cards not normal", "Busiest card CPU", "Busiest card memory", "<channel>Cards<"},
       "1 PONs no ar, 41 °C; esta OLT não oferece a tabela de placas de linha; esta OLT não "
       "oferece a tabela de placas de gerência"},
      {"cards without CPU figures",
       [](OltHealth& h) {
         // A column without a reading in any row is named once for its table, not once per card,
         // so two tables give two notes. The memory figures stay, and with them their channel.
         for (auto* t : {&h.LineCards, &h.ManagementCards}) {
           for (CardRow& r : t->Rows) r.Cpu.reset();
         }
       },
       {"Busiest card CPU"},
       "3 placas normais, 1 PONs no ar, 41 °C; coluna CPU das placas de linha sem leitura; coluna CPU "
       "das placas de gerência sem leitura"},
      {"a gap after what is wrong",
       [](OltHealth& h) {
         // The fault takes the summary's place, but the gap is still named, after the fault.
         h.Temperature.reset();
         h.LineCards.Rows[0].Status = 0;
       },
       {"Temperature"},
       "Slot 01 GC8B: comunicação interrompida; esta OLT não oferece a temperatura"},
  };
  for (const GapCase& c : cases) {
    OltHealth health = Healthy();
    c.change(health);
    const std::string report = BuildHealthReport(health, "10.0.0.1");
    EXPECT_NE(report.find(Text(c.text)), std::string::npos) << c.what << "\n" << report;
    for (const std::string& channel : c.absent) {
      EXPECT_EQ(report.find(channel), std::string::npos) << c.what << ": " << channel;
    }
    // A partial gap still gives a report with channels. The error document is kept for an OLT that
    // offers none of the tables.
    EXPECT_EQ(report.find("<error>"), std::string::npos) << c.what;
  }
}

// A value that is missing, of another type or out of its range is no
// reading: it never counts as a healthy value, the text names it, and a
// channel whose every input is no reading is left out (-1 below).
TEST(HealthReport, AValueThatIsNoReadingIsNeverHealthy) {
  struct Case {
    const char* what;
    void (*change)(OltHealth&);
    std::string text;
    int notNormal;  // -1: no "Cards not normal" channel
    int ponsDown;   // -1: no "PONs down" nor "PONs up" channel
    int cards;
  };
  // One unreadable cell is named with its slot or PON, a wholly unreadable column once for its
  // table. A single unreadable status counts as a card not normal and replaces the summary, while
  // an unreadable type, CPU or memory is only noted after it.
  const std::vector<Case> cases = {
      {"the line-card status column missing",
       [](OltHealth& h) {
         // With no status read there is nothing to judge, so the channel goes and the summary
         // drops its card count. The cards themselves are still counted as 3.
         for (CardRow& r : h.LineCards.Rows) r.Status.reset();
       },
       "1 PONs no ar, 41 °C; coluna estado das placas de linha sem leitura", -1, 0, 3},
      {"one card's status missing",
       [](OltHealth& h) { h.LineCards.Rows[2].Status.reset(); },
       "Slot 03 GC8B: estado ausente", 1, 0, 3},
      {"a status of another type", [](OltHealth& h) { h.LineCards.Rows[2].Status = kOtherType; },
       "Slot 03 GC8B: estado de outro tipo", 1, 0, 3},
      {"a status above 2^31 - 1", [](OltHealth& h) { h.LineCards.Rows[2].Status = kAboveInt32; },
       "Slot 03 GC8B: estado 4294967295 fora da faixa", 1, 0, 3},
      {"an empty slot's status missing is no card's",
       [](OltHealth& h) { h.LineCards.Rows[1].Status.reset(); },
       "3 placas normais, 1 PONs no ar, 41 °C", 0, 0, 3},
      {"a card's type missing: still a card, named",
       [](OltHealth& h) { h.LineCards.Rows[0].Type.reset(); },
       "3 placas normais, 1 PONs no ar, 41 °C; Slot 01: tipo ausente", 0, 0, 3},
      {"a card down whose type is of another type",
       [](OltHealth& h) {
         // The type can't name the card, so the slot number stands alone. The fault comes first
         // and the unreadable type is a separate note after it.
         h.LineCards.Rows[0].Type = kOtherType;
         h.LineCards.Rows[0].Status = 0;
       },
       "Slot 01: comunicação interrompida; Slot 01: tipo de outro tipo", 1, 0, 3},
      {"the type column missing",
       [](OltHealth& h) {
         // Healthy() has a single management card, so its missing type is the whole column and is
         // named as such, where one of several line cards would be named by slot.
         for (CardRow& r : h.ManagementCards.Rows) r.Type.reset();
       },
       "3 placas normais, 1 PONs no ar, 41 °C; coluna tipo das placas de gerência sem leitura", 0, 0,
       3},
      {"a CPU above 100 %",
       [](OltHealth& h) {
         // 25000 is 250.00 %. It is quoted as out of range but is not a busy card: the summary
         // stays and the channel doesn't take the figure.
         h.LineCards.Rows[2].Cpu = Cell::Of(oltclient::CellState::kOutOfRange, 25000);
       },
       "3 placas normais, 1 PONs no ar, 41 °C; Slot 03 GC8B: CPU 250.00 % fora da faixa (0 a 100 %)",
       0, 0, 3},
      {"a memory use above 2^31 - 1",
       [](OltHealth& h) { h.LineCards.Rows[0].Memory = kAboveInt32; },
       "3 placas normais, 1 PONs no ar, 41 °C; Slot 01 GC8B: memória 42949672.95 % fora da faixa "
       "(0 a 100 %)",
       0, 0, 3},
      {"a PON down whose enabled cell is missing",
       [](OltHealth& h) { h.PonPorts.Rows.push_back(Pon(11, 3, std::nullopt, 0, 64)); },
       "PON 11/3 fora do ar, 64 ONUs autorizadas; PON 11/3: habilitação ausente", 0, 1, 3},
      {"a PON down whose authorised ONUs are missing",
       [](OltHealth& h) { h.PonPorts.Rows.push_back(Pon(11, 3, 1, 0, std::nullopt)); },
       "PON 11/3 fora do ar; PON 11/3: ONUs autorizadas ausente", 0, 1, 3},
      {"a PON down with authorised ONUs above 2^31 - 1",
       [](OltHealth& h) { h.PonPorts.Rows.push_back(Pon(11, 3, 1, 0, kAboveInt32)); },
       "PON 11/3 fora do ar; PON 11/3: ONUs autorizadas 4294967295 fora da faixa", 0, 1, 3},
      {"a disabled PON without an ONU count is not down",
       [](OltHealth& h) { h.PonPorts.Rows.push_back(Pon(11, 3, 0, 0, kOtherType)); },
       "3 placas normais, 1 PONs no ar, 41 °C; PON 11/3: ONUs autorizadas de outro tipo", 0, 0, 3},
      {"a PON whose link is missing is neither up nor down",
       [](OltHealth& h) { h.PonPorts.Rows.push_back(Pon(11, 3, 1, std::nullopt, 64)); },
       "3 placas normais, 1 PONs no ar, 41 °C; PON 11/3: enlace ausente", 0, 0, 3},
      {"the link column missing",
       [](OltHealth& h) {
         // Without a link reading no PON is up or down, so both PON channels go and the summary
         // drops its PON part.
         for (PonRow& r : h.PonPorts.Rows) r.Link.reset();
       },
       "3 placas normais, 41 °C; coluna enlace das PONs sem leitura", 0, -1, 3},
      {"the enabled column missing while a PON with ONUs is down",
       [](OltHealth& h) {
         h.PonPorts.Rows.push_back(Pon(11, 3, 1, 0, 64));
         // An unread enabled cell doesn't excuse a PON. PON 1/2, disabled in Healthy(), now counts
         // as down with its 12 ONUs beside 11/3, which makes 2; PON 3/1 has 0 ONUs and stays out.
         for (PonRow& r : h.PonPorts.Rows) r.Enabled.reset();
       },
       "PON 1/2 fora do ar, 12 ONUs autorizadas; PON 11/3 fora do ar, 64 ONUs autorizadas; coluna habilitação "
       "das PONs sem leitura",
       0, 2, 3},
      {"the memory column of a table missing",
       [](OltHealth& h) { h.ManagementCards.Rows[0].Memory.reset(); },
       "3 placas normais, 1 PONs no ar, 41 °C; coluna memória das placas de gerência sem leitura", 0,
       0, 3},
      {"a temperature out of range", [](OltHealth& h) { h.Temperature = kAboveInt32; },
       "3 placas normais, 1 PONs no ar; temperatura 4294967295 °C fora da faixa (-40 a 125 °C)", 0, 0,
       3},
      {"a temperature below -40",
       [](OltHealth& h) { h.Temperature = Cell::Of(oltclient::CellState::kOutOfRange, -41); },
       "3 placas normais, 1 PONs no ar; temperatura -41 °C fora da faixa (-40 a 125 °C)", 0, 0, 3},
      {"a temperature of another type", [](OltHealth& h) { h.Temperature = kOtherType; },
       "3 placas normais, 1 PONs no ar; temperatura de outro tipo", 0, 0, 3},
  };
  for (const Case& c : cases) {
    OltHealth health = Healthy();
    c.change(health);
    const std::string report = BuildHealthReport(health, "10.0.0.1");
    EXPECT_NE(report.find(Text(c.text)), std::string::npos) << c.what << "\n" << report;
    if (c.notNormal < 0) {
      EXPECT_EQ(report.find("Cards not normal"), std::string::npos) << c.what;
    } else {
      EXPECT_NE(report.find(Count("Cards not normal", c.notNormal, true)), std::string::npos)
          << c.what;
    }
    if (c.ponsDown < 0) {
      EXPECT_EQ(report.find("PONs down"), std::string::npos) << c.what;
      EXPECT_EQ(report.find("PONs up"), std::string::npos) << c.what;
    } else {
      EXPECT_NE(report.find(Count("PONs down", c.ponsDown, true)), std::string::npos) << c.what;
    }
    EXPECT_NE(report.find(Count("Cards", c.cards)), std::string::npos) << c.what;
    // No reading is ever a channel's value.
    EXPECT_EQ(report.find("4294967295</value>"), std::string::npos) << c.what;
    // Would catch a missing reading written out as a placeholder of -1.
    EXPECT_EQ(report.find("-1</value>"), std::string::npos) << c.what;
    // The expectation is read from the changed OLT, so the table needs no field for it: the cases
    // that leave 41 °C alone must keep the channel.
    EXPECT_EQ(report.find("<channel>Temperature</channel>") != std::string::npos,
              health.Temperature.has_value())
        << c.what;
  }
}

TEST(HealthReport, AnOltOfferingNoneOfTheTablesGivesAnErrorDocument) {
  // The address shows up in this document, unlike in the healthy report above, so its angle
  // brackets check that it is escaped.
  EXPECT_EQ(BuildHealthReport(OltHealth{}, "olt<1>"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><prtg><error>1</error><text>A OLT "
            "olt&lt;1&gt; não oferece nenhuma das tabelas de saúde (placas de linha, placas de "
            "gerência, portas PON, temperatura): pode não tê-las, ou sua comunidade pode não ter "
            "permissão para lê-las</text></prtg>");
}

TEST(HealthReport, ALongTextIsCutAsErrorTextsAre) {
  OltHealth health = Healthy();
  for (uint8_t slot = 1; slot <= 40; ++slot) {
    // Each of the 40 times 16 PONs is enabled, without link and with ONUs, so 640 are down. At 40
    // bytes or more apiece the full text would pass 25,000 bytes. Healthy() adds no PON that is
    // down.
    for (uint8_t pon = 1; pon <= 16; ++pon) health.PonPorts.Rows.push_back(Pon(slot, pon, 1, 0, 128));
  }
  const std::string report = BuildHealthReport(health, "10.0.0.1");
  // The 6 is the length of the opening tag, so the slice starts at the first byte of the content.
  // It is measured as written in the document, after escaping.
  const size_t open = report.find("<text>") + 6;
  const std::string text = report.substr(open, report.find("</text>") - open);
  EXPECT_LE(text.size(), kMaxErrorTextBytes);
  EXPECT_TRUE(text.ends_with("...")) << text;
  EXPECT_TRUE(text.starts_with("PON 1/1 fora do ar, 128 ONUs autorizadas; PON 1/2 fora do ar")) << text;
  // The cut touches the text alone: the channel still counts all 640, including those no longer
  // named.
  EXPECT_NE(report.find(Count("PONs down", 640, true)), std::string::npos);
}

// The one health file, replaced whole with the document; a refused write is
// passed back in the form of every report's, and nothing else is written.
TEST(HealthReportStep, WritesTheOltFileAndPassesItsFailureBack) {
  const OltFiles target = OltFiles::For("a").value();
  fakes::MemoryFileSystem written;
  EXPECT_TRUE(writeHealthReport(target, Healthy(), written).empty());
  // The whole list is compared, so a second file, or a second write of this one, would fail here.
  EXPECT_EQ(written.Replaced(), std::vector<std::string>{"olt_a_health.xml"});
  EXPECT_EQ(written.files["olt_a_health.xml"].bytes, BuildHealthReport(Healthy(), "a"));

  fakes::MemoryFileSystem refused;
  refused.refused = {{"olt_a_health.xml", "refused"}};
  const std::vector<core::Status> failed = writeHealthReport(target, Healthy(), refused);
  // The name is listed although the write was refused, so the list shows attempts: one was made,
  // and it was not repeated.
  EXPECT_EQ(refused.Replaced(), std::vector<std::string>{"olt_a_health.xml"});
  // An assertion that ends the test, because the lines below read the first element and would go
  // out of bounds on an empty list.
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].code(), core::Code::kFileWrite);
  // The text names the kind of report, the file and the cause together, while cause() keeps the
  // file system's own words alone.
  EXPECT_EQ(failed[0].text(), "Erro gerando arquivo healtholt olt_a_health.xml: refused");
  EXPECT_EQ(failed[0].cause(), "refused");
}

}  // namespace

}  // namespace util
