#include "util/filenames.h"

#include <string_view>

#include "options/quote.h"

namespace util {

namespace {

// Endings that would make one address's file the file of another address:
// the lock file of "X_online" is the per-OLT report of "X", that of
// "X_slot_3" a per-slot report of "X", and likewise for the state reports
// ("X_status", "X_status_slot_3") and the signal files ("X_signal",
// "X_signal_stamp", "X_signal_slot_3"). `digits` means the ending continues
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
};

bool EndsWith(std::string_view text, const ReservedEnding& ending) {
  if (ending.digits) {
    const size_t lastNonDigit = text.find_last_not_of("0123456789");
    const size_t digitsStart = lastNonDigit == std::string_view::npos ? 0 : lastNonDigit + 1;
    if (digitsStart == text.size()) return false;
    text = text.substr(0, digitsStart);
  }
  return text.size() >= ending.text.size() &&
         text.substr(text.size() - ending.text.size()) == ending.text;
}

bool IsSafeForFileNames(const std::string& address) {
  if (address.find_first_of("/\\:") != std::string::npos) return false;
  for (const ReservedEnding& ending : kReservedEndings) {
    if (EndsWith(address, ending)) return false;
  }
  return true;
}

}  // namespace

core::Result<OltFiles> OltFiles::For(const std::string& address) {
  if (!IsSafeForFileNames(address)) {
    return core::Status::Error("-address value=" + options::Quote(address) + " is invalid");
  }
  return OltFiles(address);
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

std::string OltFiles::filenameOnuHistory() const {
  return "olt_" + address_ + "_history.txt";
}

}  // namespace util
