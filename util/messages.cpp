/*
 * Builds each text by joining fixed Portuguese words with variable parts that are escaped as they
 * enter. The pieces are EscapedText, so a finished text can become part of a larger one, as a log
 * line does in its explanation, without a second escaping. Functions that return std::string give
 * raw text instead, and the builder that takes it, such as OltNotRead, AddressRefused or
 * HistoryIgnored, escapes it once. No function keeps state or checks its values: ranges and limits
 * that appear in the words are the caller's to enforce.
 */
#include "util/messages.h"

#include "options/quote.h"

namespace util::msg {

namespace {

// E is for data: addresses, file names, reasons, and what was typed or read from a device. F must
// get only words the program itself holds, such as capture, kind and column names.
EscapedText E(std::string_view raw) { return EscapedText::Escape(raw); }
EscapedText F(std::string_view fixed) { return EscapedText::Fixed(fixed); }
EscapedText N(int64_t value) { return EscapedText::Number(value); }

// Pieces joined by `separator`.
EscapedText Joined(const std::vector<EscapedText>& pieces, const char* separator) {
  EscapedText joined;
  for (const EscapedText& piece : pieces) {
    // An empty piece is dropped with its separator: "a", "", "b" gives "a; b", and a list of empty
    // pieces gives an empty text.
    if (piece.empty()) continue;
    // Tests what has been joined so far, not the position, so an empty first piece leaves no
    // separator at the front.
    if (!joined.empty()) joined += separator;
    joined += piece;
  }
  return joined;
}

// "A <capture> da OLT <address>".
EscapedText TheCapture(std::string_view capture, std::string_view address) {
  // The article is feminine, so a capture name must be a feminine noun, as "captura do sinal" is.
  // "Uma nova" and "nenhuma" further down rely on the same.
  return "A " + F(capture) + " da OLT " + E(address);
}

}  // namespace

EscapedText FileNotWritten(std::string_view head, std::string_view file, std::string_view reason) {
  return F(head) + " " + E(file) + ": " + E(reason);
}

EscapedText ReportNotWritten(std::string_view kind, std::string_view file,
                             std::string_view reason) {
  // The kind goes in as fixed words, so it has to come from the program's own kinds, not from the
  // -type argument as typed.
  return F(kFileNotWritten) + " " + F(kind) + " " + E(file) + ": " + E(reason);
}

EscapedText StdoutNotWritten() { return F("Erro escrevendo o relatório na saída padrão"); }

EscapedText OltNotRead(std::string_view message, std::string_view cause,
                       std::string_view address) {
  // Message and cause must both arrive raw, as they are escaped here. With an empty cause, "M" and
  // address "olt1" give "M; OLT olt1".
  EscapedText text = E(message);
  if (!cause.empty()) text += ": " + E(cause);
  return text + "; OLT " + E(address);
}

// Stays a plain string because OltNotRead escapes its message; an already escaped text would be
// escaped twice there.
std::string PartialAnswer(std::string_view step, size_t missing, size_t asked) {
  return "Resposta parcial da OLT: " + std::to_string(missing) + " de " + std::to_string(asked) +
         " ONUs sem valores " + std::string(step) + "; relatórios e histórico mantidos";
}

// The address stands before the cause, and the colon before the cause is written even when the
// cause is empty, unlike in OltNotRead.
EscapedText QueryNotRead(std::string_view head, std::string_view address,
                         std::string_view cause) {
  return F(head) + " " + E(address) + ": " + E(cause);
}

// Begins with its own "; " because it is appended to a finished text and does not stand alone.
EscapedText SilentAgentHint() {
  return F("; nenhuma resposta veio do agente SNMP: a comunidade pode estar errada (um agente "
           "SNMP descarta em silêncio um pedido com outra comunidade), a lista de acesso SNMP da "
           "OLT pode não incluir este servidor, ou não há rota até a OLT");
}

// `text` is escaped already and is added as it stands, while the address and both times are
// escaped here.
EscapedText CaptureFailed(std::string_view capture, std::string_view address,
                          std::string_view at, const EscapedText& text, std::string_view next) {
  return TheCapture(capture, address) + " falhou em " + E(at) + ": " + text +
         "; a próxima leitura é em " + E(next);
}

// Gives no time for the next reading, since the capture may still be running;
// CaptureLeftNoOutcome, whose text is about a result that could not be stored, does give one.
EscapedText CaptureNotCompleted(std::string_view capture, std::string_view address,
                                std::string_view at) {
  return TheCapture(capture, address) + " iniciada em " + E(at) +
         " não terminou: ainda está em andamento, ou foi interrompida, por exemplo pelo timeout "
         "do sensor no PRTG; se persistir, aumente o timeout do sensor (README: Settings, "
         "Timeout)";
}

EscapedText CaptureLeftNoOutcome(std::string_view capture, std::string_view address,
                                 std::string_view at, std::string_view file,
                                 std::string_view next) {
  return TheCapture(capture, address) + " iniciada em " + E(at) +
         " não deixou resultado: seu resultado não pôde ser gravado em " + E(file) +
         "; a próxima leitura é em " + E(next);
}

EscapedText CaptureUnderWay(std::string_view capture, std::string_view since) {
  return "Uma nova " + F(capture) + " está em andamento desde " + E(since) +
         ": estas são as leituras da anterior";
}

EscapedText CaptureHeld(std::string_view capture, std::string_view address,
                        std::string_view since) {
  return "A " + F(capture) + " da OLT " + E(address) + " detém o seu lock desde " + E(since) +
         " e pode estar travada: se não terminar, encerre o processo oltsensor desta OLT";
}

EscapedText NoCaptureCompleted(std::string_view capture) {
  return "nenhuma " + F(capture) + " da OLT terminou ainda";
}

// Both possible causes are named, because the arguments do not tell which of them holds.
EscapedText SlotNotCaptured(int32_t slot, std::string_view capture) {
  return "o slot " + N(slot) + " não tinha ONU na última " + F(capture) + " da OLT, ou nenhuma " +
         F(capture) + " terminou ainda";
}

EscapedText NotAReportKind(std::string_view tipo, const std::vector<std::string_view>& kinds) {
  EscapedText text = "-type \"" + E(tipo) + "\" não é um tipo de relatório; os tipos são ";
  for (size_t i = 0; i < kinds.size(); ++i) {
    // The last separator is " e ", the others ", ": three kinds a, b and c give "a, b e c". A
    // single kind gets none.
    if (i > 0) text += i + 1 == kinds.size() ? " e " : ", ";
    text += F(kinds[i]);
  }
  return text;
}

EscapedText SlotInvalid(int32_t slot, std::string_view address) {
  return "-slot value=" + N(slot) + " is invalid " + E(address);
}

// Takes the finished SlotInvalid text, so the document starts with the same words as the log line.
// The limits 1 and 16 are only words here; a change of the caller's check must be repeated in
// them.
EscapedText SlotOutOfRange(const EscapedText& invalid, std::string_view kind) {
  return invalid + ": " + F(kind) + " aceita um slot de 1 a 16";
}

// The quotation marks around the address come from options::Quote, so none are written here,
// unlike in NotAReportKind.
EscapedText AddressInvalid(std::string_view address) {
  // Quote's form is escaped already: a quoted text holds no raw byte.
  return "-address value=" + EscapedText::Carried(options::Quote(address)) + " é inválido";
}

EscapedText AddressRefused(const EscapedText& invalid, std::string_view why) {
  // A cause such as AddressTooLong's is raw text and gets its escaping here.
  if (!why.empty()) return invalid + ": " + E(why);
  return invalid + ": nomearia um arquivo fora do diretório de trabalho ou um de outro endereço";
}

std::string AddressTooLong(size_t longest, size_t maxName, size_t maxAddress) {
  return "seus nomes de arquivo teriam até " + std::to_string(longest) + " bytes, acima dos " +
         std::to_string(maxName) + " que um sistema de arquivos aceita (um endereço tem no " +
         "máximo " + std::to_string(maxAddress) + " bytes)";
}

// `why` is a text such as NoCaptureCompleted or SlotNotCaptured gives; both start in lower case to
// follow the colon.
EscapedText ReportMissing(std::string_view file, const EscapedText& why) {
  return "Relatório " + E(file) + " ainda não existe: " + why;
}

EscapedText ReportUnreadable(std::string_view file) {
  return "Relatório " + E(file) + " ilegível: não é um arquivo regular, ou sem acesso";
}

EscapedText ReportTooLarge(std::string_view file, uint64_t maxBytes) {
  // Number takes a signed 64-bit value, so the cast keeps the limit as long as it is below 2^63.
  return "Relatório " + E(file) + " maior que " + N(static_cast<int64_t>(maxBytes)) + " bytes";
}

EscapedText ReportNotWhole(std::string_view file) {
  return "Relatório " + E(file) + " incompleto: não termina em </prtg>";
}

// `minutes` is a positive distance, here and in ReportStale: the direction is in the words, and
// nothing turns a negative value round.
EscapedText ReportFromFuture(std::string_view file, int64_t minutes) {
  return "Relatório " + E(file) + " com data no futuro (" + N(minutes) + " minutos à frente)";
}

EscapedText ReportStale(std::string_view file, int64_t minutes) {
  return "Relatório " + E(file) + " desatualizado há " + N(minutes) + " minutos";
}

// Like the three Explained functions after it, continues `reason` past a colon, so a log line
// passed in must not end in a full stop.
EscapedText TooLargeExplained(const EscapedText& reason) {
  return reason + ": não é um relatório legível";
}

EscapedText NotWholeExplained(const EscapedText& reason) {
  return reason +
         ": não é um relatório legível (uma escrita interrompida, ou ainda em andamento); a "
         "próxima captura o reescreve";
}

EscapedText FromFutureExplained(const EscapedText& reason) {
  return reason + ": gravado sob um relógio que depois foi atrasado; a próxima captura o reescreve";
}

EscapedText StaleExplained(const EscapedText& reason) {
  return reason +
         ": as capturas desde então não o reescreveram (o slot não tem ONU agora, ou a OLT não "
         "pôde ser lida)";
}

EscapedText UnknownError() { return F("Erro desconhecido"); }

// The reasons from the functions below are raw and are escaped here, which matters for the one
// that quotes a header.
EscapedText HistoryIgnored(std::string_view file, std::string_view why) {
  return "Histórico de ONUs " + E(file) + " ignorado (" + E(why) + "): recomeça com esta captura";
}

// Wraps a detail about a damaged file: HistoryLineNoOnu(12) becomes "incompleto: a linha 12 não é
// uma ONU". The reasons that begin with "alheio: " carry their own head and are not meant to be
// wrapped.
std::string HistoryTorn(std::string_view detail) { return "incompleto: " + std::string(detail); }
std::string HistoryNoEndLine() { return "sem linha final"; }
std::string HistoryLineNoOnu(size_t line) {
  return "a linha " + std::to_string(line) + " não é uma ONU";
}
std::string HistoryLineOutOfOrder(size_t line) {
  return "a linha " + std::to_string(line) + " está fora de ordem";
}
std::string HistoryEndMiscounts(size_t onus) {
  return "a linha final não conta as suas " + std::to_string(onus) + " ONUs";
}
std::string HistoryBytesAfterEnd() { return "bytes após a linha final"; }
std::string HistoryForeignHeader(std::string_view header) {
  return "alheio: a primeira linha não é \"" + std::string(header) + "\"";
}
std::string HistoryTooLarge(uint64_t maxBytes) {
  return "alheio: maior que " + std::to_string(maxBytes) + " bytes";
}
std::string HistoryNoRegularFile() { return "alheio: não é um arquivo regular legível"; }

EscapedText HistoryAhead(std::string_view file, int64_t minutes) {
  return "Histórico de ONUs " + E(file) + " datado " + N(minutes) +
         " minutos à frente do relógio: lido como escrito agora, as idades das ONUs mantidas";
}

EscapedText HistoryStarts() { return F("O histórico de ONUs começa com esta captura"); }

EscapedText RecentFiberCuts(const EscapedText& groups) {
  return "Cortes de fibra recentes: " + groups;
}

EscapedText DroppedLastHour(bool first, const EscapedText& groups) {
  return F(first ? "Fora" : "fora") + " do ar na última hora: " + groups;
}

EscapedText AffectedOnusHead() { return F("ONUs afetadas: "); }

EscapedText AffectedOnu(std::string_view place, std::string_view identity,
                        std::optional<OnuState> state) {
  EscapedText entry = E(place);
  if (!identity.empty()) entry += " " + E(identity);
  // OnuState has no value for a fibre cut, so such an ONU is listed without a state and ends here,
  // with no brackets.
  if (!state) return entry;
  // Set before the switch so that kUnknown, or a value outside the enum, still gets words. Leaving
  // out a default label lets compilers warn about a new state without a case.
  const char* said = "estado desconhecido";
  switch (*state) {
    case OnuState::kPowerCut: said = "sem energia"; break;
    case OnuState::kOffline: said = "offline"; break;
    case OnuState::kOnline: said = "online"; break;
    case OnuState::kUnknown: break;
  }
  return entry + " (" + said + ")";
}

EscapedText OnlyFirstListed(size_t listed, size_t present, std::string_view groups) {
  return "Só os primeiros " + N(static_cast<int64_t>(listed)) + " de " +
         N(static_cast<int64_t>(present)) + " " + F(groups) + " estão listados";
}

// A part with nothing to say may be passed as an empty text: Joined drops it together with its
// separator.
EscapedText Parts(const std::vector<EscapedText>& parts) { return Joined(parts, "; "); }

EscapedText NoHealthTables(std::string_view address) {
  return "A OLT " + E(address) +
         " não oferece nenhuma das tabelas de saúde (placas de linha, placas de gerência, portas "
         "PON, temperatura): pode não tê-las, ou sua comunidade pode não ter permissão para lê-las";
}

EscapedText CardInterrupted(std::string_view card) {
  return E(card) + ": comunicação interrompida";
}

// The status is printed as its number: card "Slot 05 GC8B" with status 7 gives "Slot 05 GC8B:
// estado 7".
EscapedText CardStatus(std::string_view card, int64_t status) {
  return E(card) + ": estado " + N(status);
}

EscapedText PonDown(uint32_t slot, uint32_t pon, std::optional<int64_t> onus) {
  EscapedText text = "PON " + N(slot) + "/" + N(pon) + " fora do ar";
  // Tests whether there is a reading, not its value: a reading of 0 still prints ", 0 ONUs
  // autorizadas".
  if (onus) text += ", " + N(*onus) + " ONUs autorizadas";
  return text;
}

// `percent` comes formatted but without its unit, such as "85.50" for 8550 hundredths, and " %" is
// added here. OutOfRangeCell differs: its number already carries the unit.
EscapedText CardBusyCpu(std::string_view card, std::string_view percent) {
  return E(card) + ": CPU " + E(percent) + " %";
}

EscapedText CardBusyMemory(std::string_view card, std::string_view percent) {
  return E(card) + ": memória " + E(percent) + " %";
}

EscapedText TemperatureHigh(int64_t celsius) { return "Temperatura " + N(celsius) + " °C"; }

EscapedText CardsNormal(int64_t cards) { return N(cards) + " placas normais"; }
EscapedText PonsUp(int64_t pons) { return N(pons) + " PONs no ar"; }
EscapedText Degrees(int64_t celsius) { return N(celsius) + " °C"; }
// Commas join the pieces here, so a whole summary can stand as one part among others joined by ";
// ".
EscapedText Summary(const std::vector<EscapedText>& pieces) { return Joined(pieces, ", "); }

EscapedText TableNotOffered(HealthTable table) {
  // The temperature's words are the starting value and its case leaves them alone, so a table
  // added to the enum without a case would be reported as the temperature.
  const char* name = "a temperatura";
  switch (table) {
    case HealthTable::kLineCards: name = "a tabela de placas de linha"; break;
    case HealthTable::kManagementCards: name = "a tabela de placas de gerência"; break;
    case HealthTable::kPonPorts: name = "a tabela de portas PON"; break;
    case HealthTable::kTemperature: break;
  }
  return "esta OLT não oferece " + F(name);
}

EscapedText MissingCell() { return F("ausente"); }
EscapedText OtherTypeCell() { return F("de outro tipo"); }
EscapedText OutOfRangeCell(std::string_view shown, std::string_view range) {
  EscapedText text = E(shown) + " fora da faixa";
  // A column without a stated range passes an empty one: "300" then gives "300 fora da faixa" with
  // no space left at the end.
  if (!range.empty()) text += " " + F(range);
  return text;
}

EscapedText ColumnNoReading(std::string_view column, HealthGroup group) {
  // Each phrase carries its leading space and its article, as it follows the column name directly:
  // "coluna CPU" + " das placas de linha" + " sem leitura".
  const char* table = " das PONs";
  switch (group) {
    case HealthGroup::kLineCards: table = " das placas de linha"; break;
    case HealthGroup::kManagementCards: table = " das placas de gerência"; break;
    case HealthGroup::kPons: break;
  }
  return "coluna " + F(column) + table + " sem leitura";
}

// `noReading` is a fragment made to follow a column name: "PON 11/3", kLinkColumn and
// OtherTypeCell() give "PON 11/3: enlace de outro tipo".
EscapedText CellNoReading(std::string_view where, std::string_view column,
                          const EscapedText& noReading) {
  return E(where) + ": " + F(column) + " " + noReading;
}

EscapedText TemperatureNoReading(const EscapedText& noReading) {
  return "temperatura " + noReading;
}

namespace {

// `where` is an escaped phrase that brings its own preposition, "do slot 3 da OLT olt1" or "da OLT
// olt1", so one sentence serves both callers.
EscapedText NoReadings(const EscapedText& where, int32_t online) {
  EscapedText text = "Nenhuma ONU " + where + " deu a potência óptica recebida";
  // With no ONU ONLINE, the missing readings are explained already, and advice to turn on the
  // optical statistics would mislead. It is given only for a count other than 0.
  if (online == 0) return text + ": nenhuma está ONLINE";
  return text + " (ONUs ONLINE: " + N(online) +
         "); talvez seja preciso ativar as estatísticas ópticas na OLT";
}

}  // namespace

EscapedText NoReadingsInSlot(uint32_t slot, std::string_view address, int32_t online) {
  return NoReadings("do slot " + N(slot) + " da OLT " + E(address), online);
}

EscapedText NoReadingsInOlt(std::string_view address, int32_t online) {
  return NoReadings("da OLT " + E(address), online);
}

// Ends in a colon and a space so that the first entry can follow directly, as AffectedOnusHead
// does.
EscapedText WeakReadingsHead() { return F("Abaixo de -27 dBm: "); }

EscapedText WeakReading(std::string_view place, std::string_view dbm) {
  return E(place) + " " + E(dbm) + " dBm";
}

EscapedText PlaceLeftOut(uint32_t slot, uint32_t pon, uint32_t onu, size_t row,
                         std::string_view mac) {
  // The bracket opened here is closed in the return statement, so that the MAC, when there is one,
  // falls inside it after the row number.
  EscapedText text = "Autorização da ONU slot " + N(slot) + ", PON " + N(pon) + ", ONU " + N(onu) +
                     " (linha " + N(static_cast<int64_t>(row)) + " da lista";
  if (!mac.empty()) text += ", MAC " + E(mac);
  // The ranges are written out as words; if the limits of the position index change, this text has
  // to change with them.
  return text +
         ") fora do índice de posição (slot 1 a 127, PON 1 a 63, ONU 1 a 2047): deixada fora das "
         "contagens";
}

}  // namespace util::msg
