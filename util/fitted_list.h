// A list in a document's message, which PRTG shows up to 2,000 characters of:
// as many entries as fit, then how many were left out, so the count is never
// cut away with the list's end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace util {

// Ends a list that leaves `N` entries out: "..., 1/3:9 e mais N".
inline constexpr std::string_view kMoreHead = "e mais ";

// The bytes `text` takes in a <text> element (DocumentText, error_document.h):
// "&" five, "<" and ">" four, a backslash two (as a text escaped as log lines
// holds it), every other byte one.
size_t EscapedSize(std::string_view text);

// `head`, then entry(0), entry(1), ... of the `count` entries joined by ", ",
// as many as fit in `room` bytes as EscapedSize counts them; when some are
// left out, " " kMoreHead and their number follow the last one listed
// ("Abaixo de -27 dBm: 1/1:2 -30.50 dBm, 1/1:5 -28.00 dBm e mais 3"), and
// the list is the longest that fits with that ending. Empty when `count` is
// 0, or when not even `head` and the number fit. Calls `entry` in order, and
// for no more entries than could fit.
std::string FittedList(std::string_view head, size_t count,
                       const std::function<std::string(size_t)>& entry, size_t room);

}  // namespace util
