#include "util/filenames.h"

#include <string_view>

namespace {

// Endings that would make one address's file the file of another address:
// the lock file of "X_online" is the per-OLT report of "X", that of
// "X_slot_3" a per-slot report of "X", and likewise for the state reports
// ("X_status", "X_status_slot_3"). `digits` means the ending continues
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

}  // namespace

bool AddressIsSafeForFileNames(const std::string& ip) {
  if (ip.find_first_of("/\\:") != std::string::npos) return false;
  for (const ReservedEnding& ending : kReservedEndings) {
    if (EndsWith(ip, ending)) return false;
  }
  return true;
}

std::string filenameLock(const std::string& ip) { return "olt_" + ip + ".xml"; }

std::string filenameOnlineSlot(const std::string& ip, int32_t slot) {
  return "olt_" + ip + "_slot_" + std::to_string(slot) + ".xml";
}

std::string filenameOnlineOlt(const std::string& ip) { return "olt_" + ip + "_online.xml"; }

std::string filenameStatusSlot(const std::string& ip, int32_t slot) {
  return "olt_" + ip + "_status_slot_" + std::to_string(slot) + ".xml";
}

std::string filenameStatusOlt(const std::string& ip) { return "olt_" + ip + "_status.xml"; }
