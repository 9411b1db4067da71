#include "util/capture.h"

#include "log/log.h"

// Reading the OLT is not built yet: say so and stop, rather than leave the
// caller printing reports that no capture wrote.
void captureData(const std::string& target, const std::string& community) {
  (void)target;
  (void)community;
  logging::Fatal("captura do OLT ainda não implementada");
}
