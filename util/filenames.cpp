#include "util/filenames.h"

#include <algorithm>

#include <string_view>

#include "files/files.h"
#include "util/messages.h"

namespace util {

namespace {

// Endings that would make one address's file the file of another address:
// the lock file of "X_online" is the per-OLT report of "X", that of
// "X_slot_3" a per-slot report of "X", and likewise for the state reports
// ("X_status", "X_status_slot_3") and the signal files ("X_signal",
// "X_signal_stamp", "X_signal_slot_3") and the health files ("X_health",
// "X_health_stamp"). `digits` means the ending continues
// with one or more decimal digits up to the end of the address.
struct ReservedEnding {
  std::string_view text;
  bool digits;
};
constexpr ReservedEnding kReservedEndings[] = {
    {"_online", false},
    {"_slot_", true},
    {"_status", false},
    {"_status_slot_", true},
    {"_signal", false},
    {"_signal_stamp", false},
    {"_signal_slot_", true},
    {"_health", false},
    {"_health_stamp", false},
};

// The ending of each capture's lock file name before ".lck"; a new capture
// kind brings its ending here, and IsSafeForFileNames refuses addresses that
// end in it.
std::string_view CaptureEnding(Capture capture) {
  switch (capture) {
    case Capture::kReports: return "";
    case Capture::kSignal: return "_signal";
    case Capture::kHealth: return "_health";
  }
  return "";
}
constexpr Capture kCaptures[] = {Capture::kReports, Capture::kSignal, Capture::kHealth};

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` ends with `ending`, compared as the file system compares
// names.
bool NameEndsWith(std::string_view text, std::string_view ending) {
  if (ending.empty() || text.size() < ending.size()) return false;
  const std::string_view tail = text.substr(text.size() - ending.size());
  if (!files::kNamesFoldCase) return tail == ending;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (AsciiLower(tail[i]) != AsciiLower(ending[i])) return false;
  }
  return true;
}

bool EndsWith(std::string_view text, const ReservedEnding& ending) {
  if (ending.digits) {
    const size_t lastNonDigit = text.find_last_not_of("0123456789");
    const size_t digitsStart = lastNonDigit == std::string_view::npos ? 0 : lastNonDigit + 1;
    if (digitsStart == text.size()) return false;
    text = text.substr(0, digitsStart);
  }
  return NameEndsWith(text, ending.text);
}

bool IsSafeForFileNames(const std::string& address) {
  if (address.find_first_of("/\\:") != std::string::npos) return false;
  for (const ReservedEnding& ending : kReservedEndings) {
    if (EndsWith(address, ending)) return false;
  }
  for (Capture capture : kCaptures) {
    if (NameEndsWith(address, CaptureEnding(capture))) return false;
  }
  return true;
}

}  // namespace

core::Result<OltFiles> OltFiles::For(const std::string& address) {
  const EscapedText refused = msg::AddressInvalid(address);
  if (!IsSafeForFileNames(address)) return core::Status::Error(refused.str());
  // A name too long for the file system would only fail once the OLT had
  // been read: the address is refused before anything is written or asked.
  const size_t longest = OltFiles(address).LongestFileName();
  if (longest > kMaxFileNameBytes) {
    return core::Status::Error(core::Code::kUnspecified, refused.str(),
                               msg::AddressTooLong(longest, kMaxFileNameBytes, kMaxAddressBytes));
  }
  return OltFiles(address);
}

size_t OltFiles::LongestFileName() const {
  constexpr int32_t kLongestSlot = 16;  // the slot of most digits a report takes
  size_t longest = 0;
  for (const std::string& name :
       {filenameLock(), filenameOnlineSlot(kLongestSlot), filenameOnlineOlt(),
        filenameStatusSlot(kLongestSlot), filenameStatusOlt(), filenameSignalStamp(),
        filenameSignalSlot(kLongestSlot), filenameSignalOlt(), filenameCaptureOutcome(),
        filenameSignalCaptureOutcome(), filenameCaptureLock(Capture::kReports),
        filenameCaptureLock(Capture::kSignal), filenameCaptureLock(Capture::kHealth),
        filenameHealthStamp(), filenameHealthOlt(), filenameHealthCaptureOutcome(),
        filenameOnuHistory()}) {
    longest = std::max(longest, name.size());
  }
  return longest;
}

std::string OltFiles::filenameLock() const { return "olt_" + address_ + ".xml"; }

std::string OltFiles::filenameOnlineSlot(int32_t slot) const {
  return "olt_" + address_ + "_slot_" + std::to_string(slot) + ".xml";
}

std::string OltFiles::filenameOnlineOlt() const { return "olt_" + address_ + "_online.xml"; }

std::string OltFiles::filenameStatusSlot(int32_t slot) const {
  return "olt_" + address_ + "_status_slot_" + std::to_string(slot) + ".xml";
}

std::string OltFiles::filenameStatusOlt() const { return "olt_" + address_ + "_status.xml"; }

std::string OltFiles::filenameSignalStamp() const {
  return "olt_" + address_ + "_signal_stamp.xml";
}

std::string OltFiles::filenameSignalSlot(int32_t slot) const {
  return "olt_" + address_ + "_signal_slot_" + std::to_string(slot) + ".xml";
}

std::string OltFiles::filenameSignalOlt() const { return "olt_" + address_ + "_signal.xml"; }

std::string OltFiles::filenameCaptureOutcome() const {
  return "olt_" + address_ + "_capture.txt";
}

std::string OltFiles::filenameSignalCaptureOutcome() const {
  return "olt_" + address_ + "_signal_capture.txt";
}

std::string OltFiles::filenameCaptureLock(Capture capture) const {
  return "olt_" + address_ + std::string(CaptureEnding(capture)) + ".lck";
}

std::string OltFiles::filenameHealthStamp() const {
  return "olt_" + address_ + "_health_stamp.xml";
}

std::string OltFiles::filenameHealthOlt() const { return "olt_" + address_ + "_health.xml"; }

std::string OltFiles::filenameHealthCaptureOutcome() const {
  return "olt_" + address_ + "_health_capture.txt";
}

std::string OltFiles::filenameOnuHistory() const {
  return "olt_" + address_ + "_history.txt";
}

}  // namespace util
