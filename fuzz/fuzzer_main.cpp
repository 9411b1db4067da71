// libFuzzer target for the datagram decoder (built with OLTSENSOR_FUZZ=ON).
#include "decode_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzSnmpDecode(data, size);
}
