#include "util/error_document.h"

#include <string_view>

#include "util/messages.h"

namespace util {

namespace {

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><prtg><error>1</error><text>";
constexpr std::string_view kEnd = "</text></prtg>";
constexpr std::string_view kEllipsis = "...";

std::string XmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `text` cut to at most kMaxErrorTextBytes, the cut marked with kEllipsis.
std::string Shortened(std::string text) {
  if (text.size() <= kMaxErrorTextBytes) return text;
  size_t cut = kMaxErrorTextBytes - kEllipsis.size();
  while (cut > 0 && IsContinuationByte(text[cut])) --cut;
  // An entity begun before the cut and not ended goes whole.
  const size_t amp = text.rfind('&', cut == 0 ? 0 : cut - 1);
  if (amp != std::string::npos && text.find(';', amp) >= cut) cut = amp;
  text.resize(cut);
  return text.append(kEllipsis);
}

}  // namespace

std::string DocumentText(const EscapedText& message) {
  return Shortened(XmlEscaped(message.str()));
}

std::string ErrorDocument(const EscapedText& reason) {
  const std::string text = DocumentText(reason.empty() ? msg::UnknownError() : reason);
  std::string document;
  document.reserve(kHead.size() + text.size() + kEnd.size());
  document.append(kHead).append(text).append(kEnd);
  return document;
}

}  // namespace util
