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

// `text` with the escapes of Quote() but without the surrounding quotes and
// with the double quote left as it is: for a name inside a log line, where
// a plain host name or address stays byte for byte and nothing can break the
// line or pass for an escape.
std::string Escape(std::string_view text);

}  // namespace options
