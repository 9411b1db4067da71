// The system's one-line English text for a Windows or Winsock error code,
// with the number in parentheses: "The system cannot find the file
// specified (2)". Windows builds only.
#pragma once

#include <string>

namespace core {

std::string WindowsErrorText(unsigned long error);

}  // namespace core
