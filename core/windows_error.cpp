/*
 * Asks Windows for an error code's message, trims its end, joins it into one line and appends the
 * number.
 */
#include "core/windows_error.h"

#include <windows.h>

namespace core {

std::string WindowsErrorText(unsigned long error) {
  char* buffer = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address in
  // `buffer`, hence the cast and the LocalFree below.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
      reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = length > 0 && buffer != nullptr ? std::string(buffer, length) : std::string();
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.')) {
    text.pop_back();
  }
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';  // keep the error on one line
  }
  // With no message found, code 5 would still give "Windows error (5)".
  return (text.empty() ? std::string("Windows error") : text) + " (" + std::to_string(error) + ")";
}

}  // namespace core
