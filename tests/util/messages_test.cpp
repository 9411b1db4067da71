// The message catalogue: each text escapes every variable part it is given
// (an address, a file name, a system's reason may hold any bytes), and the
// texts the sensor has always written keep their bytes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/messages.h"

namespace util {
namespace {

// An address or file name with what a log line must not carry raw.
const std::string kRaw = "a\nb\\c\x1b";
// What kRaw becomes: the line break turns into backslash and n, the backslash is doubled, and the
// escape byte becomes \x1b, so 6 bytes grow to 11 printable characters. Doubling the backslash
// keeps a real line break distinct from a backslash followed by an n.
const std::string kShown = "a\\nb\\\\c\\x1b";

// Passing kRaw as a variable part and expecting kShown catches two mistakes at once: a part left
// raw would put a line break in the message, and a part escaped twice would show doubled
// backslashes. The second matters where one message is built into another, as when SlotInvalid's
// result goes into SlotOutOfRange or AddressInvalid's into AddressRefused: the inner text must
// come through unchanged.
TEST(Messages, EveryVariablePartIsEscaped) {
  struct Case {
    const char* name;
    // Built while the table is initialised, so every message function has run before the first
    // comparison.
    EscapedText text;
    std::string expected;
  };
  const Case cases[] = {
      {"file not written", msg::FileNotWritten(msg::kLockNotWritten, kRaw, "bad \xff"),
       "Erro gerando arquivo de lock " + kShown + ": bad \\xff"},
      {"report not written", msg::ReportNotWritten("statusolt", kRaw, kRaw),
       "Erro gerando arquivo statusolt " + kShown + ": " + kShown},
      {"OLT not read", msg::OltNotRead(msg::kAuthListNotRead, kRaw, kRaw),
       "Erro capturando AuthList: " + kShown + "; OLT " + kShown},
      {"OLT not read, no cause", msg::OltNotRead("OID Não encontrado", "", "10.0.0.1"),
       "OID Não encontrado; OLT 10.0.0.1"},
      {"query not read", msg::QueryNotRead(msg::kSignalNotRead, kRaw, kRaw),
       "Erro capturando o sinal óptico da OLT " + kShown + ": " + kShown},
      {"capture failed",
       msg::CaptureFailed(msg::kSignalCaptureName, kRaw, "t1", *EscapedText::Checked("x\\ny"), "t2"),
       "A captura do sinal da OLT " + kShown + " falhou em t1: x\\ny; a próxima leitura é em t2"},
      {"capture left no outcome",
       msg::CaptureLeftNoOutcome(msg::kOnlineCaptureName, kRaw, "t1", kRaw, "t2"),
       "A captura da OLT " + kShown + " iniciada em t1 não deixou resultado: seu resultado não "
       "pôde ser gravado em " + kShown + "; a próxima leitura é em t2"},
      {"report kind", msg::NotAReportKind(kRaw, {"onlineslot", "onlineolt", "healtholt"}),
       "-type \"" + kShown + "\" não é um tipo de relatório; os tipos são onlineslot, onlineolt e "
       "healtholt"},
      {"slot", msg::SlotOutOfRange(msg::SlotInvalid(-1, kRaw), "statusslot"),
       "-slot value=-1 is invalid " + kShown + ": statusslot aceita um slot de 1 a 16"},
      {"address", msg::AddressInvalid(kRaw), "-address value=\"" + kShown + "\" é inválido"},
      {"report missing", msg::ReportMissing(kRaw, msg::SlotNotCaptured(5, msg::kOnlineCaptureName)),
       "Relatório " + kShown + " ainda não existe: o slot 5 não tinha ONU na última captura da "
       "OLT, ou nenhuma captura terminou ainda"},
      {"report stale", msg::ReportStale(kRaw, 16),
       "Relatório " + kShown + " desatualizado há 16 minutos"},
      {"history ignored", msg::HistoryIgnored(kRaw, "x\ty"),
       "Histórico de ONUs " + kShown + " ignorado (x\\ty): recomeça com esta captura"},
      {"dropped, first part", msg::DroppedLastHour(true, EscapedText::Fixed("Pon 01 2")),
       "Fora do ar na última hora: Pon 01 2"},
      {"dropped, after another", msg::DroppedLastHour(false, EscapedText::Fixed("1/3 1")),
       "fora do ar na última hora: 1/3 1"},
      {"affected ONU", msg::AffectedOnu("1/3:7", kRaw, msg::OnuState::kPowerCut),
       "1/3:7 " + kShown + " (sem energia)"},
      {"affected ONU without identity", msg::AffectedOnu("1/3:7", "", std::nullopt), "1/3:7"},
      {"weak reading", msg::WeakReading(kRaw, "-30.50"), kShown + " -30.50 dBm"},
      {"history ahead", msg::HistoryAhead(kRaw, 10),
       "Histórico de ONUs " + kShown + " datado 10 minutos à frente do relógio: lido como escrito "
       "agora, as idades das ONUs mantidas"},
      {"place left out", msg::PlaceLeftOut(200, 1, 2, 3, kRaw),
       "Autorização da ONU slot 200, PON 1, ONU 2 (linha 3 da lista, MAC " + kShown +
           ") fora do índice de posição (slot 1 a 127, PON 1 a 63, ONU 1 a 2047): deixada fora "
           "das contagens"},
      {"address refused with a cause", msg::AddressRefused(msg::AddressInvalid("a"), kRaw),
       "-address value=\"a\" é inválido: " + kShown},
      {"a cell that is no reading",
       msg::CellNoReading(kRaw, msg::kCpuColumn, msg::OutOfRangeCell("250.00 %", msg::kBusyRange)),
       kShown + ": CPU 250.00 % fora da faixa (0 a 100 %)"},
      {"a column without reading", msg::ColumnNoReading(msg::kStatusColumn,
                                                        msg::HealthGroup::kLineCards),
       "coluna estado das placas de linha sem leitura"},
      {"a PON down without ONU count", msg::PonDown(11, 3, std::nullopt), "PON 11/3 fora do ar"},
      {"parts", msg::Parts({EscapedText(), EscapedText::Fixed("a"), EscapedText(),
                            EscapedText::Fixed("b")}),
       "a; b"},
      {"card", msg::CardStatus(kRaw, 7), kShown + ": estado 7"},
      {"no health tables", msg::NoHealthTables(kRaw),
       "A OLT " + kShown + " não oferece nenhuma das tabelas de saúde (placas de linha, placas "
       "de gerência, portas PON, temperatura): pode não tê-las, ou sua comunidade pode não ter "
       "permissão para lê-las"},
      {"no readings in a slot", msg::NoReadingsInSlot(3, kRaw, 0),
       "Nenhuma ONU do slot 3 da OLT " + kShown + " deu a potência óptica recebida: nenhuma está "
       "ONLINE"},
      {"no readings in the OLT", msg::NoReadingsInOlt(kRaw, 2),
       "Nenhuma ONU da OLT " + kShown + " deu a potência óptica recebida (ONUs ONLINE: 2); "
       "talvez seja preciso ativar as estatísticas ópticas na OLT"},
  };
  // A mismatch does not stop the loop, so one run reports every differing row, each by its name.
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

// The texts the sensor has always written, byte for byte.
TEST(Messages, TheFirstTextsKeepTheirBytes) {
  // The expected texts are spelled out as literals, so changing a constant fails here even where
  // other tests build their expectations from that same constant. The constant carries no colon;
  // the functions that append a cause add it.
  EXPECT_EQ(msg::kAuthListNotRead, "Erro capturando AuthList");
  EXPECT_EQ(msg::kLockNotWritten, "Erro gerando arquivo de lock");
  // "f" and "r" hold nothing to escape, so this shows the plain layout: the report kind, a space,
  // the file name, a colon and the reason.
  EXPECT_EQ(msg::ReportNotWritten("onlineslot", "f", "r"), "Erro gerando arquivo onlineslot f: r");
  // SlotInvalid only words the refusal and the address; the accepted range, 1 to 16, is added by
  // SlotOutOfRange.
  EXPECT_EQ(msg::SlotInvalid(0, "127.0.0.1"), "-slot value=0 is invalid 127.0.0.1");
}

}  // namespace
}  // namespace util
