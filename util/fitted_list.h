// A list in a document's message, which PRTG shows up to 2,000 characters of:
// as many entries as fit, then how many were left out, so the count is never
// cut away with the list's end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "util/escaped_text.h"

namespace util {

// The bytes `text` takes in a <text> element (DocumentText, error_document.h):
// "&" five, "<" and ">" four, every other byte one (a backslash, doubled
// already in an escaped text, takes its two there).
size_t EscapedSize(const EscapedText& text);

// `head`, then entry(0), entry(1), ... of the `count` entries joined by ", ",
// as many as fit in `room` bytes as EscapedSize counts them; when some are
// left out, " " msg::kMoreHead and their number follow the last one listed
// ("Abaixo de -27 dBm: 1/1:2 -30.50 dBm, 1/1:5 -28.00 dBm e mais 3"), and
// the list is the longest that fits with that ending. Empty when `count` is
// 0, or when not even `head` and the number fit. Calls `entry` in order, and
// for no more entries than could fit.
EscapedText FittedList(const EscapedText& head, size_t count,
                       const std::function<EscapedText(size_t)>& entry, size_t room);

}  // namespace util
