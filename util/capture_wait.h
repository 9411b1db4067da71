// A call beside the first capture of an OLT: the sensors PRTG starts for a
// new OLT all start at once, one of them captures, and the others would find
// no report and go Down. A call that finds no stored report while a capture
// of its kind holds the lock waits for that capture to end, then answers
// from what it left; with a stored report it answers at once.
#pragma once

#include <chrono>
#include <string>

#include "clock/clock.h"
#include "files/files.h"
#include "oltclient/olt.h"
#include "util/capture_pipeline.h"
#include "util/filenames.h"

namespace util {

// RunCapture of `kind` for `target`; when it did not capture because
// another process held the lock, and nothing is stored at `report` (the
// report the call prints: files::FileSystem::ModificationTime finds
// nothing there), waits up to `patience` for that lock
// (files::FileSystem::LockWithin) and, once it is free, runs RunCapture
// again: the capture that held it has ended, so this call decides from its
// stamp and its outcome as any later call would (and captures itself only
// when one is due even so). A lock still held after `patience`, or one
// that cannot be taken, leaves the first run's answer.
CaptureRun RunCaptureOrWait(const CaptureKind& kind, const OltFiles& target,
                            const std::string& report, oltclient::Olt& olt, files::FileSystem& fs,
                            const clk::Clock& clock, std::chrono::milliseconds patience);

}  // namespace util
