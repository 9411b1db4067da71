#include "util/filenames.h"

bool AddressIsSafeForFileNames(const std::string& ip) {
  return ip.find_first_of("/\\:") == std::string::npos;
}

std::string filenameLock(const std::string& ip) { return "olt_" + ip + ".xml"; }

std::string filenameOnlineSlot(const std::string& ip, int32_t slot) {
  return "olt_" + ip + "_slot_" + std::to_string(slot) + ".xml";
}

std::string filenameOnlineOlt(const std::string& ip) { return "olt_" + ip + "_online.xml"; }
