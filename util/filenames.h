// Names of the files the sensor keeps per OLT address in its working
// directory. The address is used byte for byte; AddressIsSafeForFileNames()
// must have accepted it before any of these names is used.
#pragma once

#include <cstdint>
#include <string>

// False when `ip` holds a character that could make a file name reach
// outside the working directory ("/", "\" or ":"), or ends in a way that
// makes one of its file names the file of another address: "_online" or
// "_status", or "_slot_" or "_status_slot_" followed by decimal digits.
bool AddressIsSafeForFileNames(const std::string& ip);

// "olt_<ip>.xml": its modification time marks the start of the last capture.
std::string filenameLock(const std::string& ip);

// "olt_<ip>_slot_<slot>.xml", the slot in plain decimal.
std::string filenameOnlineSlot(const std::string& ip, int32_t slot);

// "olt_<ip>_online.xml".
std::string filenameOnlineOlt(const std::string& ip);

// "olt_<ip>_status_slot_<slot>.xml", the slot in plain decimal.
std::string filenameStatusSlot(const std::string& ip, int32_t slot);

// "olt_<ip>_status.xml".
std::string filenameStatusOlt(const std::string& ip);
