// Text escaped as log lines are (options::Escape): one line of printable,
// valid UTF-8 in which a backslash only ever begins an escape. A text is
// escaped once, when it is made, and this type says so; log lines, error
// documents and <text> notes take it, so none of them has to tell from a
// text's content whether it was escaped already.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace util {

class EscapedText {
 public:
  EscapedText() = default;

  // A fixed text of the program's own (a literal of the message
  // catalogue): it holds nothing that options::Escape would change, which
  // debug builds check.
  static EscapedText Fixed(std::string_view text);

  // `raw`, any bytes (an address as typed, a file name, a system's reason),
  // escaped: options::Escape(raw).
  static EscapedText Escape(std::string_view raw);

  // `value` in decimal.
  static EscapedText Number(int64_t value);

  // `text` when it is of the escaped form (options::Escape would change
  // nothing in it but double its backslashes), else nothing: for a text
  // read back from a file this program wrote, such as an outcome file.
  static std::optional<EscapedText> Checked(std::string_view text);

  // The text of a core::Status that was made from an EscapedText: a status
  // carries a plain string, and every status the command logs got its text
  // from the message catalogue (util/messages.h).
  static EscapedText Carried(std::string text);

  EscapedText& operator+=(const EscapedText& more) {
    text_ += more.text_;
    return *this;
  }
  // A fixed piece, as Fixed() takes it.
  EscapedText& operator+=(const char* fixed) { return *this += Fixed(fixed); }

  friend EscapedText operator+(EscapedText a, const EscapedText& b) { return a += b; }
  friend EscapedText operator+(EscapedText a, const char* fixed) { return a += fixed; }
  friend EscapedText operator+(const char* fixed, const EscapedText& b) {
    return Fixed(fixed) += b;
  }

  const std::string& str() const { return text_; }
  bool empty() const { return text_.empty(); }

  friend bool operator==(const EscapedText&, const EscapedText&) = default;
  friend bool operator==(const EscapedText& a, std::string_view b) { return a.text_ == b; }

 private:
  explicit EscapedText(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// The text itself, as a test's message shows it.
std::ostream& operator<<(std::ostream& out, const EscapedText& text);

// True when `text` is of the escaped form, as Checked() asks.
bool IsEscapedForm(std::string_view text);

}  // namespace util
