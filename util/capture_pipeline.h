// The capture pipeline every capture kind runs through. A kind is a row
// (CaptureKind): its name in messages, its stamp, its outcome file, its
// window, how long its reports stay current, and its reader, which reads the
// OLT and writes the reports. CaptureDue decides whether a capture of a kind
// is due; RunCapture runs one with its stamp and its outcome. Nothing here
// logs or prints: failures go back to the command, in the order they
// happened.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock/clock.h"
#include "core/result.h"
#include "files/files.h"
#include "oltclient/olt.h"
#include "util/capture_guard.h"
#include "util/escaped_text.h"
#include "util/filenames.h"

namespace util {

// Why a capture left its reports as they were. `status` says what failed
// (its code) and, as its text, the log line's message, as the sensor has
// always logged it ("Erro capturando AuthList", "Erro gerando arquivo de
// lock <file>: <reason>", ...). `text` is what the error document and the
// outcome file say: for a failed read of the OLT the message followed by the
// cause and the OLT's address, which the log line has never carried;
// otherwise the message itself. Both are escaped as log lines are.
struct CaptureFailure {
  core::Status status;
  EscapedText text;
};

// What a reader hands back: the failure that left the reports as they were,
// if any, and, in the order they happened, the failures that stopped
// nothing (a report file that could not be written; the reader goes on with
// the next). Each of those is a coded status whose text is its log message.
struct CaptureRead {
  std::optional<CaptureFailure> failure;
  std::vector<core::Status> notes;
};

// Reads the OLT of `target` through `olt` and writes the reports of its kind
// through `fs`; `clock` is the capture's, for a reader whose files keep time
// (the ONU history). target.address() names the OLT in its messages.
using CaptureReader = std::function<CaptureRead(const OltFiles& target, oltclient::Olt& olt,
                                                files::FileSystem& fs,
                                                const clk::Clock& clock)>;

// One kind of capture.
struct CaptureKind {
  std::string_view name;                      // in messages: msg::k...CaptureName
  std::string (OltFiles::*stamp)() const;     // its stamp; its time starts the window
  std::string_view stampFailure;              // the log message of a stamp not written
  std::string (OltFiles::*outcome)() const;   // its outcome file (capture_outcome.h)
  Capture lock;                               // whose lock file it holds (capture_guard.h)
  std::chrono::minutes window;                // how long its stamp holds off the next
  std::chrono::minutes reportMaxAge;          // how long its reports stay current
  CaptureReader read;
  std::chrono::minutes retryAfter;            // how soon a failed one is tried again
};

// Whether a capture of `kind` is due for `target`: its stamp is no regular
// file (missing, a directory, a FIFO: files::FileSystem::RegularFileTime),
// it was made `window` ago or earlier, it lies more than kFutureTolerance
// ahead of clock.Now(), or it was made `retryAfter` ago or earlier by a
// capture whose outcome says it failed (DescribesStamp; one that is running
// or was stopped part-way holds off the next for the whole window).
bool CaptureDue(const CaptureKind& kind, const OltFiles& target, const files::FileSystem& fs,
                const clk::Clock& clock);

// What RunCapture did: whether the capture was due and began, the failure
// that left the reports as they were (or that kept this call from taking
// the capture's lock), the failures that stopped nothing, in order (outcome
// or report files that could not be written), and, for a call that did not
// capture, what it shows beside the capture (ViewBesideCapture) and whether
// it found the lock held by another process.
struct CaptureRun {
  bool ran = false;
  bool lockBusy = false;  // another process held the capture's lock

  std::optional<CaptureFailure> failure;
  std::vector<core::Status> notes;
  BesideCaptureView beside;
};

// Takes the capture's lock of `kind` (TakeCaptureLock) without waiting;
// one that cannot be made is the failure, and nothing else happens. Holding
// it, runs a capture of `kind` for `target` when one is due (CaptureDue), in
// this order, and drops the lock after the last step:
//  1. the stamp, replaced whole with the local time now (FormatLockStamp),
//     before the OLT is contacted, so that the OLT's other sensors print the
//     stored reports instead of reading it too. Not written, it is the
//     failure ("<stampFailure> <file>: <reason>") and nothing else happens;
//  2. the outcome "started", and the removal of temporary files of killed
//     runs;
//  3. the reader, which reads the OLT through `olt` and writes the reports;
//  4. the outcome "failed" with the reader's failure text, or "completed".
// An outcome that cannot be written ("Erro gerando arquivo <file>:
// <reason>") is a note, and the capture goes on. A call that finds the lock
// held by another process, or no capture due, captures nothing: it reads
// the outcome, then the stamp, each once (under the lock when it holds it,
// so that no capture begins in between; without it, a capture begun
// between the two looks shows as its new stamp, never as the old stamp
// with its "started") into `beside`. A stamp that is due counts as
// none, except while another process holds the lock and the outcome says
// the capture of that stamp began: that capture has held the lock since its
// stamp (kRunning, `held`, `since` older than the window).
CaptureRun RunCapture(const CaptureKind& kind, const OltFiles& target, oltclient::Olt& olt,
                      files::FileSystem& fs, const clk::Clock& clock);

// Writes `file` whole (files::FileSystem::Replace) with the local time of
// clock.Now() (FormatLockStamp). On failure FileNotWritten(failure, file,
// ...): the log message "<failure> <file>: <reason>".
core::Status StampFile(const std::string& file, std::string_view failure, files::FileSystem& fs,
                       const clk::Clock& clock);

}  // namespace util
