#include "util/messages.h"

#include "options/quote.h"

namespace util::msg {

namespace {

EscapedText E(std::string_view raw) { return EscapedText::Escape(raw); }
EscapedText F(std::string_view fixed) { return EscapedText::Fixed(fixed); }
EscapedText N(int64_t value) { return EscapedText::Number(value); }

// Pieces joined by `separator`.
EscapedText Joined(const std::vector<EscapedText>& pieces, const char* separator) {
  EscapedText joined;
  for (const EscapedText& piece : pieces) {
    if (piece.empty()) continue;
    if (!joined.empty()) joined += separator;
    joined += piece;
  }
  return joined;
}

// "A <capture> da OLT <address>".
EscapedText TheCapture(std::string_view capture, std::string_view address) {
  return "A " + F(capture) + " da OLT " + E(address);
}

}  // namespace

EscapedText FileNotWritten(std::string_view head, std::string_view file, std::string_view reason) {
  return F(head) + " " + E(file) + ": " + E(reason);
}

EscapedText ReportNotWritten(std::string_view kind, std::string_view file,
                             std::string_view reason) {
  return F(kFileNotWritten) + " " + F(kind) + " " + E(file) + ": " + E(reason);
}

EscapedText StdoutNotWritten() { return F("Erro escrevendo o relatório na saída padrão"); }

EscapedText OltNotRead(std::string_view message, std::string_view cause,
                       std::string_view address) {
  EscapedText text = E(message);
  if (!cause.empty()) text += ": " + E(cause);
  return text + "; OLT " + E(address);
}

EscapedText QueryNotRead(std::string_view head, std::string_view address,
                         std::string_view cause) {
  return F(head) + " " + E(address) + ": " + E(cause);
}

EscapedText CaptureFailed(std::string_view capture, std::string_view address,
                          std::string_view at, const EscapedText& text, std::string_view next) {
  return TheCapture(capture, address) + " falhou em " + E(at) + ": " + text +
         "; a próxima leitura é em " + E(next);
}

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

EscapedText NoCaptureCompleted(std::string_view capture) {
  return "nenhuma " + F(capture) + " da OLT terminou ainda";
}

EscapedText SlotNotCaptured(int32_t slot, std::string_view capture) {
  return "o slot " + N(slot) + " não tinha ONU na última " + F(capture) + " da OLT, ou nenhuma " +
         F(capture) + " terminou ainda";
}

EscapedText NotAReportKind(std::string_view tipo, const std::vector<std::string_view>& kinds) {
  EscapedText text = "-type \"" + E(tipo) + "\" não é um tipo de relatório; os tipos são ";
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) text += i + 1 == kinds.size() ? " e " : ", ";
    text += F(kinds[i]);
  }
  return text;
}

EscapedText SlotInvalid(int32_t slot, std::string_view address) {
  return "-slot value=" + N(slot) + " is invalid " + E(address);
}

EscapedText SlotOutOfRange(const EscapedText& invalid, std::string_view kind) {
  return invalid + ": " + F(kind) + " aceita um slot de 1 a 16";
}

EscapedText AddressInvalid(std::string_view address) {
  // Quote's form is escaped already: a quoted text holds no raw byte.
  return "-address value=" + EscapedText::Carried(options::Quote(address)) + " é inválido";
}

EscapedText AddressRefused(const EscapedText& invalid) {
  return invalid + ": nomearia um arquivo fora do diretório de trabalho ou um de outro endereço";
}

EscapedText ReportMissing(std::string_view file, const EscapedText& why) {
  return "Relatório " + E(file) + " ainda não existe: " + why;
}

EscapedText ReportUnreadable(std::string_view file) {
  return "Relatório " + E(file) + " ilegível: não é um arquivo regular, ou sem acesso";
}

EscapedText ReportTooLarge(std::string_view file, uint64_t maxBytes) {
  return "Relatório " + E(file) + " maior que " + N(static_cast<int64_t>(maxBytes)) + " bytes";
}

EscapedText ReportNotWhole(std::string_view file) {
  return "Relatório " + E(file) + " incompleto: não termina em </prtg>";
}

EscapedText ReportFromFuture(std::string_view file, int64_t minutes) {
  return "Relatório " + E(file) + " com data no futuro (" + N(minutes) + " minutos à frente)";
}

EscapedText ReportStale(std::string_view file, int64_t minutes) {
  return "Relatório " + E(file) + " desatualizado há " + N(minutes) + " minutos";
}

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

EscapedText HistoryIgnored(std::string_view file, std::string_view why) {
  return "Histórico de ONUs " + E(file) + " ignorado (" + E(why) + "): recomeça com esta captura";
}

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
std::string HistoryFromFuture(int64_t minutes) {
  return "com data " + std::to_string(minutes) + " minutos à frente do relógio";
}

EscapedText HistoryStarts() { return F("O histórico de ONUs começa com esta captura"); }

EscapedText RecentFiberCuts(const EscapedText& groups) {
  return "Cortes de fibra recentes: " + groups;
}

EscapedText DroppedSince(bool first, int hour, int minute, const EscapedText& groups) {
  const auto two = [](int n) { return (n < 10 ? F("0") : EscapedText()) + N(n); };
  return F(first ? "Caíram" : "caíram") + " desde " + two(hour) + ":" + two(minute) + ": " +
         groups;
}

EscapedText PonMacs(std::string_view pon, const std::vector<std::string>& macs, bool more) {
  EscapedText text = E(pon) + " Mac:";
  for (size_t i = 0; i < macs.size(); ++i) text += (i == 0 ? " " : ", ") + E(macs[i]);
  if (more) text += " e mais";
  return text;
}

EscapedText OnlyFirstListed(size_t listed, size_t present, std::string_view groups) {
  return "Só os primeiros " + N(static_cast<int64_t>(listed)) + " de " +
         N(static_cast<int64_t>(present)) + " " + F(groups) + " estão listados";
}

EscapedText Parts(const std::vector<EscapedText>& parts) { return Joined(parts, "; "); }

EscapedText NoHealthTables(std::string_view address) {
  return "A OLT " + E(address) +
         " não oferece nenhuma das tabelas de saúde (placas de linha, placas de gerência, portas "
         "PON, temperatura): pode não tê-las, ou sua comunidade pode não ter permissão para lê-las";
}

EscapedText CardInterrupted(std::string_view card) {
  return E(card) + ": comunicação interrompida";
}

EscapedText CardStatus(std::string_view card, int64_t status) {
  return E(card) + ": estado " + N(status);
}

EscapedText PonDown(uint32_t slot, uint32_t pon, int64_t onus) {
  return "PON " + N(slot) + "/" + N(pon) + " fora do ar, " + N(onus) + " ONUs autorizadas";
}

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
EscapedText Summary(const std::vector<EscapedText>& pieces) { return Joined(pieces, ", "); }

EscapedText TableNotOffered(HealthTable table) {
  const char* name = "a temperatura";
  switch (table) {
    case HealthTable::kLineCards: name = "a tabela de placas de linha"; break;
    case HealthTable::kManagementCards: name = "a tabela de placas de gerência"; break;
    case HealthTable::kPonPorts: name = "a tabela de portas PON"; break;
    case HealthTable::kTemperature: break;
  }
  return "esta OLT não oferece " + F(name);
}

namespace {

EscapedText NoReadings(const EscapedText& where, int32_t online) {
  EscapedText text = "Nenhuma ONU " + where + " deu a potência óptica recebida";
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

}  // namespace util::msg
