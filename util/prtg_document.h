// The pieces every PRTG sensor document of this program is made of: the XML
// declaration and <prtg> element around one <result> per channel, each with
// its value in the unit "ONUs", nothing between the elements. A channel may
// carry preset limits, which PRTG applies when it creates the channel.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/error_document.h"
#include "util/escaped_text.h"
#include "util/messages.h"

namespace util {

namespace prtg {

inline constexpr std::string_view kDocumentHead = "<?xml version=\"1.0\"?><prtg>";
inline constexpr std::string_view kDocumentEnd = "</prtg>";
inline constexpr std::string_view kResultHead = "<result><channel>";
inline constexpr std::string_view kChannelEnd = "</channel><value>";
inline constexpr std::string_view kUnit = "</value><unit>Custom</unit><customUnit>ONUs</customUnit>";
inline constexpr std::string_view kResultClose = "</result>";
inline constexpr std::string_view kResultEnd =
    "</value><unit>Custom</unit><customUnit>ONUs</customUnit></result>";
static_assert(kResultEnd.size() == kUnit.size() + kResultClose.size());

// The limits of the recent fibre cuts: a warning when more than 3 ONUs have
// lost their fibre (4 at once is a feeder, not a house), an
// error from 16. The operator can change them in PRTG afterwards.
inline constexpr std::string_view kFiberCutLimits =
    "<LimitMode>1</LimitMode><LimitMaxWarning>3</LimitMaxWarning>"
    "<LimitMaxError>15</LimitMaxError>";

// The limits of the dropped ONUs: a warning when more than 7 ONUs that were
// ONLINE at the last read are not now (more than a street's power cut), an
// error from 16.
inline constexpr std::string_view kDroppedLimits =
    "<LimitMode>1</LimitMode><LimitMaxWarning>7</LimitMaxWarning>"
    "<LimitMaxError>15</LimitMaxError>";

// The bytes of a <result> apart from its channel name and value.
inline constexpr size_t kResultFrameSize =
    kResultHead.size() + kChannelEnd.size() + kResultEnd.size();

// Upper bound of a value's bytes: a count, never negative, so at most the 10
// digits of 2147483647.
inline constexpr size_t kMaxValueDigits = 10;

inline void AppendDecimal(std::string& out, int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// One <result>: the channel is `name` followed by `detail` (either may be
// empty), the value in decimal.
inline void AppendResult(std::string& out, std::string_view name, std::string_view detail,
                         int64_t value) {
  out.append(kResultHead).append(name).append(detail).append(kChannelEnd);
  AppendDecimal(out, value);
  out.append(kResultEnd);
}

// As AppendResult, with `limits` (PRTG limit elements) after the unit.
inline void AppendLimitedResult(std::string& out, std::string_view name, std::string_view detail,
                                int64_t value, std::string_view limits) {
  out.append(kResultHead).append(name).append(detail).append(kChannelEnd);
  AppendDecimal(out, value);
  out.append(kUnit).append(limits).append(kResultClose);
}

// PRTG allows 50 channels. A document with channels per PON or slot lists
// at most the first ones that fit, and says so (ListedMessage). The
// online documents, one channel per PON or slot, have no cap.
// A state document: eight channels over all ONUs, two per PON or slot.
inline constexpr size_t kMaxStateGroups = 21;
// A signal document: three channels over all ONUs, two per PON or slot.
inline constexpr size_t kMaxSignalGroups = 22;
static_assert(8 + 2 * kMaxStateGroups <= 50 && 3 + 2 * kMaxSignalGroups <= 50);

// When only `listed` of `present` PONs or slots (`groupWord`, "PONs" or
// "slots") have channels, the message that says so (msg::OnlyFirstListed:
// "Só os primeiros 22 de 30 PONs estão listados"); otherwise none.
inline EscapedText ListedMessage(size_t listed, size_t present, std::string_view groupWord) {
  if (listed >= present) return EscapedText();
  return msg::OnlyFirstListed(listed, present, groupWord);
}

// The same message as a <text> element.
inline void AppendListedNote(std::string& out, size_t listed, size_t present,
                             std::string_view groupWord) {
  if (listed >= present) return;
  out.append("<text>").append(DocumentText(ListedMessage(listed, present, groupWord)));
  out.append("</text>");
}

}  // namespace prtg

}  // namespace util
