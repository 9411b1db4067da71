// Names of the files the sensor keeps per OLT address in its working
// directory. The address is used byte for byte.
#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"

namespace util {

// The captures an OLT has, each with a lock file of its own: the capture of
// the online and state reports, the signal capture and the health capture.
enum class Capture { kReports, kSignal, kHealth };

// The files of one OLT address. The only way to make one is For(), which
// checks the address, so every name built here stays in the working
// directory and belongs to this address alone.
// The longest file name most file systems take: 255 bytes (NAME_MAX on
// Linux, 255 UTF-16 units on NTFS and FAT's long names).
inline constexpr size_t kMaxFileNameBytes = 255;
// The longest address taken: its longest names, "olt_<address>" and 19
// bytes ("_signal_capture.txt", "_status_slot_16.xml", ...), then reach
// kMaxFileNameBytes. A longer one would be read and its reports lost.
inline constexpr size_t kMaxAddressBytes = 232;

class OltFiles {
 public:
  // The files of `address`; refused, with the error text
  // msg::AddressInvalid ("-address value=<address quoted> é inválido"), when
  // it holds a character that could make a file name reach outside the
  // working directory ("/", "\" or ":"), or ends in a way that makes one of
  // its file names the file of another address: "_online", "_status",
  // "_signal", "_signal_stamp", "_health" or "_health_stamp", or "_slot_",
  // "_status_slot_" or "_signal_slot_" followed by decimal digits.
  // Where the file system folds case (files::kNamesFoldCase: Windows) the
  // endings are compared without regard to ASCII case, as the file system
  // compares the names they make. Refused with the same text too when its
  // longest file name (LongestFileName) would exceed kMaxFileNameBytes (an
  // address of more than kMaxAddressBytes bytes); the error's cause then says
  // so (msg::AddressTooLong: "seus nomes de arquivo teriam até <n> bytes,
  // ..."), while the other
  // refusals have none.
  static core::Result<OltFiles> For(const std::string& address);

  // The byte length of the longest file name of this address, of any slot
  // a report takes (1 to 16).
  size_t LongestFileName() const;

  // The address as given; it is also the OLT's SNMP target.
  const std::string& address() const { return address_; }

  // "olt_<address>.xml": its modification time marks the start of the last
  // capture.
  std::string filenameLock() const;

  // "olt_<address>_slot_<slot>.xml", the slot in plain decimal.
  std::string filenameOnlineSlot(int32_t slot) const;

  // "olt_<address>_online.xml".
  std::string filenameOnlineOlt() const;

  // "olt_<address>_status_slot_<slot>.xml", the slot in plain decimal.
  std::string filenameStatusSlot(int32_t slot) const;

  // "olt_<address>_status.xml".
  std::string filenameStatusOlt() const;

  // "olt_<address>_signal_stamp.xml": its modification time marks the start
  // of the last signal capture.
  std::string filenameSignalStamp() const;

  // "olt_<address>_signal_slot_<slot>.xml", the slot in plain decimal.
  std::string filenameSignalSlot(int32_t slot) const;

  // "olt_<address>_signal.xml".
  std::string filenameSignalOlt() const;

  // "olt_<address>_capture.txt" and "olt_<address>_signal_capture.txt": the
  // outcome of the last capture and of the last signal capture
  // (capture_outcome.h). With the health capture's outcome and the ONU
  // history, the only names that end in ".txt", so neither is a report's or a
  // stamp's; and the first of one address is never the second of another,
  // since an address may not end in "_signal".
  std::string filenameCaptureOutcome() const;
  std::string filenameSignalCaptureOutcome() const;

  // The lock file of `capture`: "olt_<address>.lck" for Capture::kReports,
  // "olt_<address>_signal.lck" for Capture::kSignal,
  // "olt_<address>_health.lck" for Capture::kHealth; in general
  // "olt_<address><the capture's ending>.lck". The only names of this
  // program that end in ".lck"; the lock of one address is never another
  // capture's lock of another address, since no address may end in a
  // capture's ending. Held while a capture runs (files::FileSystem::TryLock);
  // no longer than the stamp's name (address + 8 bytes), so an address that
  // takes a stamp takes a lock file too.
  std::string filenameCaptureLock(Capture capture) const;

  // "olt_<address>_health_stamp.xml": its modification time marks the start
  // of the last health capture.
  std::string filenameHealthStamp() const;

  // "olt_<address>_health.xml": the health report.
  std::string filenameHealthOlt() const;

  // "olt_<address>_health_capture.txt": the outcome of the last health
  // capture; never another address's outcome file, since an address may not
  // end in "_health" or "_signal".
  std::string filenameHealthCaptureOutcome() const;

  // "olt_<address>_history.txt": the ONU history (onu_history.h). It ends in
  // "_history.txt" where the outcome files end in "_capture.txt", so it is
  // never another address's outcome file, nor theirs its; no address ending
  // needs refusing for it.
  std::string filenameOnuHistory() const;

 private:
  explicit OltFiles(std::string address) : address_(std::move(address)) {}

  std::string address_;
};

}  // namespace util
