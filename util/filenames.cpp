#include "util/filenames.h"

#include <string_view>

namespace {

// An address ending like the rest of another address's file name would
// share that file: the lock file of "x_status", "olt_x_status.xml", is the
// per-OLT state report of "x".
struct RefusedEnding {
  std::string_view text;
  bool digitsFollow;  // the ending is `text` and then one or more decimal digits
};

constexpr RefusedEnding kRefusedEndings[] = {
    {"_status", false},       // olt_<x>_status.xml
    {"_status_slot_", true},  // olt_<x>_status_slot_<N>.xml
};

bool EndsWith(std::string_view text, const RefusedEnding& ending) {
  if (ending.digitsFollow) {
    const size_t last = text.find_last_not_of("0123456789");
    const size_t digits = last == std::string_view::npos ? text.size() : text.size() - last - 1;
    if (digits == 0) return false;
    text.remove_suffix(digits);
  }
  return text.size() >= ending.text.size() &&
         text.substr(text.size() - ending.text.size()) == ending.text;
}

bool HasRefusedEnding(std::string_view ip) {
  for (const RefusedEnding& ending : kRefusedEndings) {
    if (EndsWith(ip, ending)) return true;
  }
  return false;
}

}  // namespace

bool AddressIsSafeForFileNames(const std::string& ip) {
  return ip.find_first_of("/\\:") == std::string::npos && !HasRefusedEnding(ip);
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
