// Quoting of untrusted text for messages: the result is one line of
// printable text that cannot break a log line or hide what it stands for.
#pragma once

#include <string>
#include <string_view>

namespace options {

// `text` in double quotes, with backslash escapes for the double quote, the
// backslash, \a \b \f \n \r \t \v, other control bytes and bytes that are not
// valid UTF-8 (\xNN), and non-printable characters (\uNNNN, \UNNNNNNNN).
// Printable characters, ASCII or not, stay as they are.
std::string Quote(std::string_view text);

}  // namespace options
