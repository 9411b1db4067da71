#include "util/fitted_list.h"

#include <vector>

#include "util/messages.h"

namespace util {

namespace {

constexpr std::string_view kSeparator = ", ";

size_t Digits(size_t n) {
  size_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// The bytes of the ending that says `left` entries are left out, after at
// least one listed entry: " e mais N".
size_t EndingSize(size_t left) { return left == 0 ? 0 : 1 + msg::kMoreHead.size() + Digits(left); }

}  // namespace

size_t EscapedSize(const EscapedText& text) {
  size_t size = 0;
  for (char c : text.str()) {
    switch (c) {
      case '&': size += 5; break;
      case '<':
      case '>': size += 4; break;
      default: size += 1;
    }
  }
  return size;
}

EscapedText FittedList(const EscapedText& head, size_t count,
                       const std::function<EscapedText(size_t)>& entry, size_t room) {
  if (count == 0) return EscapedText();
  // Entries are taken while their joined size alone fits: no longer list can
  // fit once it does not, whatever its ending.
  std::vector<EscapedText> taken;
  size_t joined = EscapedSize(head);
  // sizes[m]: head and the first m entries, joined, without an ending.
  std::vector<size_t> sizes{joined};
  while (taken.size() < count) {
    EscapedText next = entry(taken.size());
    const size_t grown = joined + (taken.empty() ? 0 : kSeparator.size()) + EscapedSize(next);
    if (grown > room) break;
    joined = grown;
    sizes.push_back(joined);
    taken.push_back(std::move(next));
  }
  // The longest list whose ending fits too; with none listed, the ending
  // stands right after the head.
  size_t listed = taken.size();
  const auto fits = [&](size_t m) {
    const size_t ending = m == 0 ? msg::kMoreHead.size() + Digits(count) : EndingSize(count - m);
    return sizes[m] + ending <= room;
  };
  while (listed > 0 && !fits(listed)) --listed;
  if (!fits(listed)) return EscapedText();
  EscapedText list = head;
  for (size_t i = 0; i < listed; ++i) {
    if (i > 0) list += EscapedText::Fixed(kSeparator);
    list += taken[i];
  }
  if (listed < count) {
    if (listed > 0) list += " ";
    list += EscapedText::Fixed(msg::kMoreHead) +
            EscapedText::Number(static_cast<int64_t>(count - listed));
  }
  return list;
}

}  // namespace util
