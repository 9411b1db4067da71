// The decoder's fuzz entry point: one call per input. Shared by the libFuzzer
// target and by the corpus replay that the normal test run builds.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes `data` as a received datagram and as OID text, and aborts if a
// result breaks what the client relies on. Returns 0.
int FuzzSnmpDecode(const uint8_t* data, size_t size);
