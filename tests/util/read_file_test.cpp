// What a call answers for a stored report: readFile's outcomes over a file
// system that holds one file, or a name that is no regular file, at a fixed
// time.
#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fakes.h"
#include "util/command.h"

namespace util {

namespace {

using namespace std::chrono_literals;

const clk::TimePoint kNow = clk::TimePoint(1700000000s);
const std::string kFile = "olt_a_slot_1.xml";
const std::string kWhole =
    "<?xml version=\"1.0\"?><prtg><result><channel>Total</channel><value>3</value>"
    "<unit>Custom</unit><customUnit>ONUs</customUnit></result></prtg>";
constexpr std::string_view kErrorHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><prtg><error>1</error><text>";

fakes::FakeClock Clock() {
  fakes::FakeClock clock;
  clock.now = kNow;
  return clock;
}

// kFile with `content` written at `modified`; with a time and no content,
// a name that can be looked up and not read (a directory); with neither,
// nothing at all.
fakes::MemoryFileSystem OneFile(const std::optional<std::string>& content,
                                std::optional<clk::TimePoint> modified) {
  fakes::MemoryFileSystem fs;
  if (modified) fs.files[kFile] = {content.value_or(""), *modified, content.has_value()};
  return fs;
}

TEST(ReadFile, EachOutcomeHasItsStatusLogLineAndDocument) {
  struct Case {
    const char* name;
    std::optional<std::string> content;
    std::optional<clk::TimePoint> modified;
    int status;
    std::string logged;     // the log message, empty for none
    std::string text_head;  // the error document's text and its end tag; empty: the report
  };
  const std::string big(1024 * 1024 + 1, 'x');
  const Case cases[] = {
      {"current", kWhole, kNow - 14min, 0, "", ""},
      {"missing", std::nullopt, std::nullopt, 0, "",
       "Relatório olt_a_slot_1.xml ainda não existe: o slot 1 não tinha ONU</text></prtg>"},
      {"no regular file", std::nullopt, kNow, 0, "",
       "Relatório olt_a_slot_1.xml ilegível: não é um arquivo regular, ou sem acesso</text>"},
      {"over 1 MiB", big, kNow, 0, "Relatório olt_a_slot_1.xml maior que 1048576 bytes",
       "Relatório olt_a_slot_1.xml maior que 1048576 bytes: não é um relatório legível</text>"},
      {"cut short", kWhole.substr(0, 100), kNow, 0,
       "Relatório olt_a_slot_1.xml incompleto: não termina em </prtg>",
       "Relatório olt_a_slot_1.xml incompleto: não termina em &lt;/prtg&gt;: não é um relatório "
       "legível (uma escrita interrompida, ou ainda em andamento); a próxima captura o "
       "reescreve</text>"},
      {"stale", kWhole, kNow - 16min, 1, "Relatório olt_a_slot_1.xml desatualizado há 16 minutos",
       "Relatório olt_a_slot_1.xml desatualizado há 16 minutos: as capturas desde então não o "
       "reescreveram (o slot não tem ONU agora, ou a OLT não pôde ser lida)</text>"},
      {"future", kWhole, kNow + 10min + 30s, 1,
       "Relatório olt_a_slot_1.xml com data no futuro (10 minutos à frente)",
       "Relatório olt_a_slot_1.xml com data no futuro (10 minutos à frente): gravado sob um "
       "relógio que depois foi atrasado; a próxima captura o reescreve</text>"},
  };
  for (const Case& c : cases) {
    const fakes::MemoryFileSystem fs = OneFile(c.content, c.modified);
    const Answer answer = readFile(kFile, EscapedText::Fixed("o slot 1 não tinha ONU"), fs, Clock());
    EXPECT_EQ(answer.status, c.status) << c.name;
    EXPECT_EQ(answer.logMessage, c.logged) << c.name;
    if (c.text_head.empty()) {
      EXPECT_EQ(answer.document, kWhole) << c.name;
    } else {
      EXPECT_EQ(answer.document.substr(0, kErrorHead.size() + c.text_head.size()),
                std::string(kErrorHead) + c.text_head)
          << c.name;
    }
  }
}

}  // namespace
}  // namespace util
