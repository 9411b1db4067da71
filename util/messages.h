// Every text the sensor writes, in one place: its log lines, its error
// documents, the notes in a document's <text> and the failure text of an
// outcome file. Each is a function of its variable parts, which it escapes
// (EscapedText), so each text exists once and is escaped once.
//
// The sensor speaks Portuguese; a cause that comes from below (the SNMP
// client, the file system, the OLT client, the system's reason) keeps its
// own words after ": ". The option parser's messages and help texts, the
// OLT client's own errors ("Invalid Option", "OID Não encontrado", ...)
// and the channel names (PRTG keys a channel's history by its name) are not
// here: they belong where they are made.
//
// To add a text: a function here, its words in messages.cpp, and a row in
// the README's "Messages" table with an English gloss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/escaped_text.h"

namespace util::msg {

// --- Files not written: "<head> <file>: <reason>" ---------------------------

inline constexpr std::string_view kLockNotWritten = "Erro gerando arquivo de lock";
inline constexpr std::string_view kSignalStampNotWritten = "Erro gerando arquivo de stamp do sinal";
inline constexpr std::string_view kHealthStampNotWritten = "Erro gerando arquivo de stamp da saúde";
// An outcome file or the ONU history.
inline constexpr std::string_view kFileNotWritten = "Erro gerando arquivo";

// "<head> <file>: <reason>", `reason` the file system's.
EscapedText FileNotWritten(std::string_view head, std::string_view file, std::string_view reason);

// "Erro gerando arquivo <kind> <file>: <reason>", `kind` the report kind
// that prints the file (both online reports say "onlineslot").
EscapedText ReportNotWritten(std::string_view kind, std::string_view file,
                             std::string_view reason);

// "Erro escrevendo o relatório na saída padrão".
EscapedText StdoutNotWritten();

// --- The OLT not read ----------------------------------------------------

inline constexpr std::string_view kAuthListNotRead = "Erro capturando AuthList";
inline constexpr std::string_view kOnuStatusNotRead = "Erro capturando status das ONUs";
inline constexpr std::string_view kSignalNotRead = "Erro capturando o sinal óptico da OLT";
inline constexpr std::string_view kHealthNotRead = "Erro capturando a saúde da OLT";

// "<message>: <cause>; OLT <address>" (no ": <cause>" when it is empty):
// `message` is kAuthListNotRead, kOnuStatusNotRead or the OLT client's text.
EscapedText OltNotRead(std::string_view message, std::string_view cause, std::string_view address);

// The message of a capture whose answer came back partial: "Resposta
// parcial da OLT: <missing> de <asked> ONUs sem valores <step>; relatórios e
// histórico mantidos", `step` kPartialAuthRows or kPartialStatuses. Words
// and numbers alone: it is a `message` of OltNotRead, escaped there.
inline constexpr std::string_view kPartialAuthRows = "nas linhas de autorização";
inline constexpr std::string_view kPartialStatuses = "de status";
std::string PartialAnswer(std::string_view step, size_t missing, size_t asked);

// "<head> <address>: <cause>": `head` is kSignalNotRead or kHealthNotRead.
EscapedText QueryNotRead(std::string_view head, std::string_view address, std::string_view cause);

// What a capture whose very first request got no answer at all (nothing
// came from the agent: core::Code::kNoAnswer) adds to its text, the likely
// causes: "; nenhuma resposta veio do agente SNMP: a comunidade pode estar
// errada (um agente SNMP descarta em silêncio um pedido com outra
// comunidade), a lista de acesso SNMP da OLT pode não incluir este
// servidor, ou não há rota até a OLT".
EscapedText SilentAgentHint();

// --- A call beside a capture ----------------------------------------------
// `capture` is a capture kind's name (CaptureKind::name, one of these);
// times as FormatOutcomeTime gives them.

inline constexpr std::string_view kOnlineCaptureName = "captura";
inline constexpr std::string_view kSignalCaptureName = "captura do sinal";
inline constexpr std::string_view kHealthCaptureName = "captura da saúde";

// "A <capture> da OLT <address> falhou em <at>: <text>; a próxima leitura é em <next>".
EscapedText CaptureFailed(std::string_view capture, std::string_view address,
                          std::string_view at, const EscapedText& text, std::string_view next);

// "A <capture> da OLT <address> iniciada em <at> não terminou: ...".
EscapedText CaptureNotCompleted(std::string_view capture, std::string_view address,
                                std::string_view at);

// "A <capture> da OLT <address> iniciada em <at> não deixou resultado: ...
// em <file>; a próxima leitura é em <next>".
EscapedText CaptureLeftNoOutcome(std::string_view capture, std::string_view address,
                                 std::string_view at, std::string_view file,
                                 std::string_view next);

// The note of a stored report printed while a capture runs: "Uma nova
// <capture> está em andamento desde <since>: estas são as leituras da
// anterior". It holds nothing XML escapes.
EscapedText CaptureUnderWay(std::string_view capture, std::string_view since);

// The note of a capture that has held its lock for longer than its window:
// "A <capture> da OLT <address> detém o seu lock desde <since> e pode estar
// travada: se não terminar, encerre o processo oltsensor desta OLT".
EscapedText CaptureHeld(std::string_view capture, std::string_view address,
                        std::string_view since);

// Why a report is missing: "nenhuma <capture> da OLT terminou ainda", or for
// a slot's report "o slot <slot> não tinha ONU na última <capture> da OLT, ou
// nenhuma <capture> terminou ainda".
EscapedText NoCaptureCompleted(std::string_view capture);
EscapedText SlotNotCaptured(int32_t slot, std::string_view capture);

// --- The command line ------------------------------------------------------

// "-type "<tipo>" não é um tipo de relatório; os tipos são a, b e c".
EscapedText NotAReportKind(std::string_view tipo, const std::vector<std::string_view>& kinds);

// "-slot value=<slot> is invalid <address>", the log line of a slot outside
// 1 to 16, and the document's text with what the kind takes.
EscapedText SlotInvalid(int32_t slot, std::string_view address);
EscapedText SlotOutOfRange(const EscapedText& invalid, std::string_view kind);

// "-address value="<address>" é inválido" (the address in options::Quote
// form), and the document's text with why: `why` when there is one (the
// error's cause, such as AddressTooLong), else that its names would reach
// outside the working directory or name another address's files.
EscapedText AddressInvalid(std::string_view address);
EscapedText AddressRefused(const EscapedText& invalid, std::string_view why);
// Why an address is too long: "seus nomes de arquivo teriam até <longest>
// bytes, acima dos <maxName> que um sistema de arquivos aceita (um endereço
// tem no máximo <maxAddress> bytes)", as a status's cause.
std::string AddressTooLong(size_t longest, size_t maxName, size_t maxAddress);

// --- Stored reports ----------------------------------------------------------

// "Relatório <file> ainda não existe: <why>".
EscapedText ReportMissing(std::string_view file, const EscapedText& why);
// "Relatório <file> ilegível: não é um arquivo regular, ou sem acesso".
EscapedText ReportUnreadable(std::string_view file);
// The log lines of a report that is no readable report or no current
// reading, each naming the file.
EscapedText ReportTooLarge(std::string_view file, uint64_t maxBytes);
EscapedText ReportNotWhole(std::string_view file);
EscapedText ReportFromFuture(std::string_view file, int64_t minutes);
EscapedText ReportStale(std::string_view file, int64_t minutes);
// The error documents' texts: the log line `reason` and what it means.
EscapedText TooLargeExplained(const EscapedText& reason);
EscapedText NotWholeExplained(const EscapedText& reason);
EscapedText FromFutureExplained(const EscapedText& reason);
EscapedText StaleExplained(const EscapedText& reason);

// "Erro desconhecido", the text of an error document without a reason.
EscapedText UnknownError();

// --- The ONU history ---------------------------------------------------------

// "Histórico de ONUs <file> ignorado (<why>): recomeça com esta captura".
EscapedText HistoryIgnored(std::string_view file, std::string_view why);

// Why a history file is not used (the <why> above), as plain text.
std::string HistoryTorn(std::string_view detail);  // "incompleto: <detail>"
std::string HistoryNoEndLine();
std::string HistoryLineNoOnu(size_t line);
std::string HistoryLineOutOfOrder(size_t line);
std::string HistoryEndMiscounts(size_t onus);
std::string HistoryBytesAfterEnd();
std::string HistoryForeignHeader(std::string_view header);
std::string HistoryTooLarge(uint64_t maxBytes);
std::string HistoryNoRegularFile();

// "Histórico de ONUs <file> datado <minutes> minutos à frente do relógio:
// lido como escrito agora, as idades das ONUs mantidas", the note of a
// history written before the clock was set back.
EscapedText HistoryAhead(std::string_view file, int64_t minutes);

// --- Notes of the state reports ----------------------------------------------

// "O histórico de ONUs começa com esta captura".
EscapedText HistoryStarts();
// "Cortes de fibra recentes: <groups>"; `groups` as "Pon 03 60, Pon 07 2".
EscapedText RecentFiberCuts(const EscapedText& groups);
// "Fora do ar na última hora: <groups>", the groups with ONUs not ONLINE
// now that a capture saw ONLINE within the hour; a small "f" when it
// follows another part.
EscapedText DroppedLastHour(bool first, const EscapedText& groups);
// "ONUs afetadas: ", the head of the list of the ONUs of those counts.
EscapedText AffectedOnusHead();
// The state of a listed ONU that is not FIBER-CUT.
enum class OnuState { kPowerCut, kOffline, kOnline, kUnknown };
// One ONU of that list: "<place> <identity> (<state>)", such as "1/3:7
// FHTT01030007 (sem energia)"; no identity when empty, no state when none
// ("sem energia", "offline", "online", "estado desconhecido").
EscapedText AffectedOnu(std::string_view place, std::string_view identity,
                        std::optional<OnuState> state);

// --- Bounded lists -------------------------------------------------------------

// Ends a list that leaves `N` entries out: "..., 1/3:9 e mais N".
inline constexpr std::string_view kMoreHead = "e mais ";
// Ends an ONU identity cut to its first octets.
inline constexpr std::string_view kIdentityCut = "...";
// "Só os primeiros 22 de 30 PONs estão listados", `groups` being "PONs" or
// "slots".
EscapedText OnlyFirstListed(size_t listed, size_t present, std::string_view groups);
// The parts of one note, joined by "; ".
EscapedText Parts(const std::vector<EscapedText>& parts);

// --- The health report ----------------------------------------------------

// The error document's text of an OLT that offers none of the tables.
EscapedText NoHealthTables(std::string_view address);
// "<card>: comunicação interrompida", "<card>: estado <status>"; `card` as
// "Slot 05 GC8B".
EscapedText CardInterrupted(std::string_view card);
EscapedText CardStatus(std::string_view card, int64_t status);
// "PON 11/3 fora do ar, 64 ONUs autorizadas", or "PON 11/3 fora do ar"
// without an ONU reading.
EscapedText PonDown(uint32_t slot, uint32_t pon, std::optional<int64_t> onus);
// "<card>: CPU 85.50 %", "<card>: memória 85.50 %".
EscapedText CardBusyCpu(std::string_view card, std::string_view percent);
EscapedText CardBusyMemory(std::string_view card, std::string_view percent);
// "Temperatura 61 °C".
EscapedText TemperatureHigh(int64_t celsius);
// With nothing wrong: "16 placas normais, 128 PONs no ar, 41 °C", of the
// pieces the OLT offers.
EscapedText CardsNormal(int64_t cards);
EscapedText PonsUp(int64_t pons);
EscapedText Degrees(int64_t celsius);
EscapedText Summary(const std::vector<EscapedText>& pieces);
// "esta OLT não oferece a tabela de placas de linha" and so on.
enum class HealthTable { kLineCards, kManagementCards, kPonPorts, kTemperature };
EscapedText TableNotOffered(HealthTable table);

// What came but is no reading. The columns as the texts name them:
inline constexpr std::string_view kTypeColumn = "tipo";
inline constexpr std::string_view kStatusColumn = "estado";
inline constexpr std::string_view kCpuColumn = "CPU";
inline constexpr std::string_view kMemoryColumn = "memória";
inline constexpr std::string_view kEnabledColumn = "habilitação";
inline constexpr std::string_view kLinkColumn = "enlace";
inline constexpr std::string_view kOnusColumn = "ONUs autorizadas";
// The ranges a number out of range is shown with.
inline constexpr std::string_view kBusyRange = "(0 a 100 %)";
inline constexpr std::string_view kTemperatureRange = "(-40 a 125 °C)";
// A cell that is no reading: "ausente", "de outro tipo", or "<shown> fora
// da faixa <range>" (no range when empty), `shown` its number as the
// column shows it ("250.00 %").
EscapedText MissingCell();
EscapedText OtherTypeCell();
EscapedText OutOfRangeCell(std::string_view shown, std::string_view range);
// The tables a column belongs to.
enum class HealthGroup { kLineCards, kManagementCards, kPons };
// "coluna CPU das placas de linha sem leitura": no row that counts gave a
// reading in the column.
EscapedText ColumnNoReading(std::string_view column, HealthGroup group);
// "Slot 03 GC8B: CPU 250.00 % fora da faixa (0 a 100 %)", "PON 11/3:
// habilitação ausente": one cell of `where` that is no reading.
EscapedText CellNoReading(std::string_view where, std::string_view column,
                          const EscapedText& noReading);
// "temperatura de outro tipo", "temperatura 130 °C fora da faixa (-40 a 125
// °C)".
EscapedText TemperatureNoReading(const EscapedText& noReading);

// --- The signal reports --------------------------------------------------

// The error document's text of a slot or an OLT whose ONLINE ONUs gave no
// receive power; `online` is how many are ONLINE.
EscapedText NoReadingsInSlot(uint32_t slot, std::string_view address, int32_t online);
EscapedText NoReadingsInOlt(std::string_view address, int32_t online);
// "Abaixo de -27 dBm: ", the head of the list of weak readings, and one of
// them: "<place> <dBm> dBm", such as "1/1:2 -30.50 dBm".
EscapedText WeakReadingsHead();
EscapedText WeakReading(std::string_view place, std::string_view dbm);

// --- The authorisation list ------------------------------------------------

// "Autorização da ONU slot <s>, PON <p>, ONU <o> (linha <row> da lista, MAC
// <mac>) fora do índice de posição (slot 1 a 127, PON 1 a 63, ONU 1 a 2047):
// deixada fora das contagens"; no ", MAC <mac>" when `mac` is empty.
EscapedText PlaceLeftOut(uint32_t slot, uint32_t pon, uint32_t onu, size_t row,
                         std::string_view mac);

}  // namespace util::msg
