#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "util/error_document.h"

namespace util {
namespace {

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><prtg><error>1</error><text>";
constexpr std::string_view kEnd = "</text></prtg>";

// The text between <text> and </text>, or a failure when the frame is off.
std::string TextOf(const std::string& document) {
  EXPECT_TRUE(document.starts_with(kHead)) << document;
  EXPECT_TRUE(document.ends_with(kEnd)) << document;
  return document.substr(kHead.size(), document.size() - kHead.size() - kEnd.size());
}

TEST(ErrorDocument, EscapesForOneLineOfXml) {
  struct Case {
    std::string reason, text;
  };
  const Case cases[] = {
      {"Erro capturando AuthList", "Erro capturando AuthList"},
      {"a < b & c > d", "a &lt; b &amp; c &gt; d"},
      {"line\nbreak\r", "line\\nbreak\\r"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"bad \xff utf-8 \x1b[31m", "bad \\xff utf-8 \\x1b[31m"},
      {"back\\slash", "back\\\\slash"},
      {"relatório desatualizado há 42 minutos", "relatório desatualizado há 42 minutos"},
      {"", "Erro desconhecido"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextOf(ErrorDocument(EscapedText::Escape(c.reason))), c.text) << c.reason;
  }
}

// A text escaped when it was made (a log message, the option parser's
// line, an outcome file's text) is not escaped again: its backslashes stay
// single. Read back from a file, only a text of the escaped form is taken.
TEST(EscapedText, IsEscapedOnceAndCheckedWhenReadBack) {
  struct Case {
    std::string text;
    bool escapedForm;
    std::string shown;  // DocumentText, when of the escaped form
  };
  const Case cases[] = {
      {"-slot value=0 is invalid a\\r\\x1b[2Jb", true, "-slot value=0 is invalid a\\r\\x1b[2Jb"},
      {"invalid value \"\\x01\\\"é\" for flag -slot: parse error", true,
       "invalid value \"\\x01\\\"é\" for flag -slot: parse error"},
      {"Relatório a<b>&c desatualizado", true, "Relatório a&lt;b&gt;&amp;c desatualizado"},
      {"raw \x1b and \\n", false, ""},
      {"bad \xff", false, ""},
      {"two\nlines", false, ""},
  };
  for (const Case& c : cases) {
    const std::optional<EscapedText> checked = EscapedText::Checked(c.text);
    ASSERT_EQ(checked.has_value(), c.escapedForm) << c.text;
    EXPECT_EQ(IsEscapedForm(c.text), c.escapedForm) << c.text;
    if (checked) {
      EXPECT_EQ(DocumentText(*checked), c.shown) << c.text;
      EXPECT_EQ(TextOf(ErrorDocument(*checked)), c.shown) << c.text;
    }
  }
  // Pieces of the program's own keep their bytes; any other is escaped.
  EXPECT_EQ(EscapedText::Fixed("Relatório ") + EscapedText::Escape("a\nb\x01") + " ilegível",
            "Relatório a\\nb\\x01 ilegível");
  EXPECT_EQ(TextOf(ErrorDocument(EscapedText())), "Erro desconhecido");

  const std::string text = DocumentText(EscapedText::Escape(std::string(kMaxErrorTextBytes, '<')));
  EXPECT_LE(text.size(), kMaxErrorTextBytes);
  EXPECT_TRUE(text.ends_with("&lt;...")) << text.substr(text.size() - 10);
}

TEST(ErrorDocument, LongTextIsCutBetweenCharactersAndOutsideEntities) {
  const std::string exact(kMaxErrorTextBytes, 'a');
  EXPECT_EQ(TextOf(ErrorDocument(EscapedText::Escape(exact))), exact);

  struct Case {
    std::string reason;
    std::string text_end;
  };
  const std::string fill(kMaxErrorTextBytes - 4, 'a');  // the cut falls 1 byte further
  const Case cases[] = {
      {fill + "bcdef", "ab..."},
      {fill + "&cdef", "a..."},         // "&amp;" would straddle the cut
      {fill + "\xc3\xa1" "cdef", "a..."},  // "á" would be split
  };
  for (const Case& c : cases) {
    const std::string text = TextOf(ErrorDocument(EscapedText::Escape(c.reason)));
    EXPECT_LE(text.size(), kMaxErrorTextBytes);
    EXPECT_TRUE(text.ends_with(c.text_end)) << text.substr(text.size() - 10);
  }
}

}  // namespace
}  // namespace util
