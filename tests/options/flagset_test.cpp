/*
 * Checks the command-line parser by what a caller sees of it: the outcome of Parse, the variables
 * tied to the flags, the remaining arguments, the messages and the usage text. Flags are
 * registered first with a variable and a default, then Parse runs, and only then are the results
 * read. The table tests build a new TestFlags for each row, so a value set by one row cannot reach
 * the next.
 */
#include <gtest/gtest.h>

#include "options/flagset.h"

namespace {

using Outcome = options::FlagSet::Outcome;

// A small option set of both kinds, defined out of name order, with a
// negative default and a default that needs quoting.
struct TestFlags {
  // The flag set is given the addresses of these fields, so a TestFlags has to stay where it was
  // built.
  std::string name, label;
  int32_t count = 0;
  options::FlagSet flags{"/usr/bin/tool"};

  TestFlags() {
    flags.String("name", &name, "anon", "Who asks");
    // The field starts at 0, so a count of -1 after an empty Parse proves that the default was
    // written.
    flags.Int("count", &count, -1, "How many");
    flags.String("label", &label, "a \"b\"", "What to show");
  }
};

// Flags are listed by name, not in the order of definition: name, count, label come out as count,
// label, name. Text defaults are quoted and escaped, numbers stand bare.
TEST(FlagSet, UsageTextIsByteExact) {
  TestFlags s;
  EXPECT_EQ(s.flags.Usage(),
            "Usage of /usr/bin/tool:\n"
            "  -count int\n"
            "    \tHow many (default -1)\n"
            "  -label string\n"
            "    \tWhat to show (default \"a \\\"b\\\"\")\n"
            "  -name string\n"
            "    \tWho asks (default \"anon\")\n");
}

TEST(FlagSet, UsageOmitsEmptyAndZeroDefaults) {
  std::string text;
  int32_t number = 0;
  options::FlagSet flags("p");
  flags.String("b", &text, "", "text");
  flags.Int("a", &number, 0, "number");
  EXPECT_EQ(flags.Usage(), "Usage of p:\n  -a int\n    \tnumber\n  -b string\n    \ttext\n");
}

TEST(FlagSet, DefaultsHoldWithoutArguments) {
  TestFlags s;
  ASSERT_EQ(s.flags.Parse({}), Outcome::Parsed);
  EXPECT_EQ(s.name, "anon");
  EXPECT_EQ(s.label, "a \"b\"");
  EXPECT_EQ(s.count, -1);
}

// A flag takes the next argument whole, even one with a dash: "-name -count 3" sets name to
// "-count", and "3" then ends the parsing. A lone "-" also ends it and stays in Remaining, while
// "--" ends it and is dropped. When a flag is repeated, the last value wins.
TEST(FlagSet, ValueForms) {
  const struct {
    std::vector<std::string> args;
    int32_t count;
    std::string name;
    std::vector<std::string> remaining;
  } cases[] = {
      {{"--count=3"}, 3, "anon", {}},
      {{"-count=3"}, 3, "anon", {}},
      {{"-count", "3"}, 3, "anon", {}},
      {{"--count", "3"}, 3, "anon", {}},
      {{"-count", "-0x10"}, -16, "anon", {}},
      {{"-name", "a", "-name=b"}, -1, "b", {}},
      {{"-name", "-count", "3"}, -1, "-count", {"3"}},
      {{"-name="}, -1, "", {}},
      {{"stray", "-count", "3"}, -1, "anon", {"stray", "-count", "3"}},
      {{"-count", "4", "--", "-count", "5"}, 4, "anon", {"-count", "5"}},
      {{"-", "-count", "5"}, -1, "anon", {"-", "-count", "5"}},
  };
  for (const auto& c : cases) {
    TestFlags s;
    ASSERT_EQ(s.flags.Parse(c.args), Outcome::Parsed) << c.args[0] << ": " << s.flags.Message();
    EXPECT_EQ(s.count, c.count) << c.args[0];
    EXPECT_EQ(s.name, c.name) << c.args[0];
    EXPECT_EQ(s.flags.Remaining(), c.remaining) << c.args[0];
  }
}

// Only the first "=" separates name from value, so "-count=1=2" tries to read "1=2" as a number
// and fails, while "-label=a=b" stores "a=b".
TEST(FlagSet, TextValuesAreTakenWhole) {
  TestFlags s;
  ASSERT_EQ(s.flags.Parse({"-count=1=2"}), Outcome::Failed);
  EXPECT_EQ(s.flags.Message(), "invalid value \"1=2\" for flag -count: parse error");
  TestFlags t;
  ASSERT_EQ(t.flags.Parse({"-label=a=b", "-name", " two words"}), Outcome::Parsed);
  EXPECT_EQ(t.label, "a=b");
  EXPECT_EQ(t.name, " two words");
}

// A refused value is already quoted in Message, so both forms agree there. Flag names and bad
// syntax appear raw in Message, and only those rows need a separate escaped text.
TEST(FlagSet, Failures) {
  // The message names the argument as it was; its escaped form (for an
  // error document) escapes it as a log line does. Empty: the same line.
  const struct {
    std::vector<std::string> args;
    std::string message;
    std::string escaped = {};
  } cases[] = {
      {{"-=3"}, "bad flag syntax: -=3"},
      {{"---count=3"}, "bad flag syntax: ---count=3"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-x=5"}, "flag provided but not defined: -x"},
      {{"--nope", "1"}, "flag provided but not defined: -nope"},
      {{"-count"}, "flag needs an argument: -count"},
      {{"-name", "x", "-label"}, "flag needs an argument: -label"},
      {{"-count", "abc"}, "invalid value \"abc\" for flag -count: parse error"},
      {{"-count", "2147483648"}, "invalid value \"2147483648\" for flag -count: value out of range"},
      {{"-count=\x01\xc3\xa9\"\\"}, "invalid value \"\\x01\xc3\xa9\\\"\\\\\" for flag -count: parse error"},
      {{"-count", "\t\n"}, "invalid value \"\\t\\n\" for flag -count: parse error"},
      {{"-a\x1b[2J\\b=1"}, "flag provided but not defined: -a\x1b[2J\\b",
       "flag provided but not defined: -a\\x1b[2J\\\\b"},
      {{"-=\n\xff"}, "bad flag syntax: -=\n\xff", "bad flag syntax: -=\\n\\xff"},
  };
  for (const auto& c : cases) {
    TestFlags s;
    ASSERT_EQ(s.flags.Parse(c.args), Outcome::Failed) << c.args[0];
    EXPECT_EQ(s.flags.Message(), c.message);
    EXPECT_EQ(s.flags.EscapedMessage(), c.escaped.empty() ? c.message : c.escaped) << c.message;
  }
}

// Help counts wherever a flag may stand, also after "-count 3" or with a value as in "-h=1". The
// whole name must match: "-hh" is an undefined flag.
TEST(FlagSet, HelpIsRequestedByItsNamesOnly) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, {"-help"}, {"--h"}, {"--help"}, {"-h=1"},
        {"-count", "3", "-help"}}) {
    TestFlags s;
    EXPECT_EQ(s.flags.Parse(args), Outcome::HelpRequested) << args[0];
  }
  TestFlags s;
  EXPECT_EQ(s.flags.Parse({"-hh"}), Outcome::Failed);
}

}  // namespace
