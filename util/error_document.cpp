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

constexpr std::string_view kNoteSeparator = "; ";

// `text` cut to at most `limit` bytes, the cut marked with kEllipsis.
std::string Shortened(std::string text, size_t limit = kMaxErrorTextBytes) {
  if (text.size() <= limit) return text;
  if (limit < kEllipsis.size()) return std::string();
  size_t cut = limit - kEllipsis.size();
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

std::string DocumentTextWithNote(std::string_view text, const EscapedText& note) {
  const std::string shown = DocumentText(note);
  if (text.empty()) return shown;
  // A note that fills the text alone leaves no room for the text before it.
  if (shown.size() + kNoteSeparator.size() + kEllipsis.size() >= kMaxErrorTextBytes) return shown;
  std::string joined =
      Shortened(std::string(text), kMaxErrorTextBytes - kNoteSeparator.size() - shown.size());
  return joined.append(kNoteSeparator).append(shown);
}

std::string ErrorDocument(const EscapedText& reason) {
  const std::string text = DocumentText(reason.empty() ? msg::UnknownError() : reason);
  std::string document;
  document.reserve(kHead.size() + text.size() + kEnd.size());
  document.append(kHead).append(text).append(kEnd);
  return document;
}

}  // namespace util
