#include <gtest/gtest.h>

#include "options/flagset.h"

namespace {

using Outcome = options::FlagSet::Outcome;

// The sensor's own option set, so the tests read like its command lines.
struct SensorFlags {
  std::string address, community, type;
  int32_t slot = 0;
  options::FlagSet flags{"/opt/prtg/oltsensor"};

  SensorFlags() {
    flags.String("address", &address, "127.0.0.1", "IP address");
    flags.String("community", &community, "wenk", "SNMP Community");
    flags.String("type", &type, "onlineslot", "Returns series containing PONNumber and Total Online");
    flags.Int("slot", &slot, -1, "Slot Number. Required for -type[onlineslot|onlineolt]");
  }
};

TEST(FlagSet, UsageTextIsByteExact) {
  SensorFlags s;
  EXPECT_EQ(s.flags.Usage(),
            "Usage of /opt/prtg/oltsensor:\n"
            "  -address string\n"
            "    \tIP address (default \"127.0.0.1\")\n"
            "  -community string\n"
            "    \tSNMP Community (default \"wenk\")\n"
            "  -slot int\n"
            "    \tSlot Number. Required for -type[onlineslot|onlineolt] (default -1)\n"
            "  -type string\n"
            "    \tReturns series containing PONNumber and Total Online (default \"onlineslot\")\n");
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
  SensorFlags s;
  ASSERT_EQ(s.flags.Parse({}), Outcome::Parsed);
  EXPECT_EQ(s.address, "127.0.0.1");
  EXPECT_EQ(s.community, "wenk");
  EXPECT_EQ(s.type, "onlineslot");
  EXPECT_EQ(s.slot, -1);
}

TEST(FlagSet, ValueForms) {
  const struct {
    std::vector<std::string> args;
    int32_t slot;
    std::string address;
    std::vector<std::string> remaining;
  } cases[] = {
      {{"--slot=3"}, 3, "127.0.0.1", {}},
      {{"-slot=3"}, 3, "127.0.0.1", {}},
      {{"-slot", "3"}, 3, "127.0.0.1", {}},
      {{"--slot", "3"}, 3, "127.0.0.1", {}},
      {{"-slot", "-0x10"}, -16, "127.0.0.1", {}},
      {{"-address", "a", "-address=b"}, -1, "b", {}},
      {{"-address", "-slot", "3"}, -1, "-slot", {"3"}},
      {{"-address="}, -1, "", {}},
      {{"stray", "-slot", "3"}, -1, "127.0.0.1", {"stray", "-slot", "3"}},
      {{"-slot", "4", "--", "-slot", "5"}, 4, "127.0.0.1", {"-slot", "5"}},
      {{"-", "-slot", "5"}, -1, "127.0.0.1", {"-", "-slot", "5"}},
  };
  for (const auto& c : cases) {
    SensorFlags s;
    ASSERT_EQ(s.flags.Parse(c.args), Outcome::Parsed) << c.args[0] << ": " << s.flags.Message();
    EXPECT_EQ(s.slot, c.slot) << c.args[0];
    EXPECT_EQ(s.address, c.address) << c.args[0];
    EXPECT_EQ(s.flags.Remaining(), c.remaining) << c.args[0];
  }
}

TEST(FlagSet, TextValuesAreTakenWhole) {
  SensorFlags s;
  ASSERT_EQ(s.flags.Parse({"-slot=1=2"}), Outcome::Failed);
  EXPECT_EQ(s.flags.Message(), "invalid value \"1=2\" for flag -slot: parse error");
  SensorFlags t;
  ASSERT_EQ(t.flags.Parse({"-community=a=b", "-type", " onlineolt"}), Outcome::Parsed);
  EXPECT_EQ(t.community, "a=b");
  EXPECT_EQ(t.type, " onlineolt");
}

TEST(FlagSet, Failures) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-=3"}, "bad flag syntax: -=3"},
      {{"---slot=3"}, "bad flag syntax: ---slot=3"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-x=5"}, "flag provided but not defined: -x"},
      {{"--nope", "1"}, "flag provided but not defined: -nope"},
      {{"-slot"}, "flag needs an argument: -slot"},
      {{"-address", "x", "-community"}, "flag needs an argument: -community"},
      {{"-slot", "abc"}, "invalid value \"abc\" for flag -slot: parse error"},
      {{"-slot", "2147483648"}, "invalid value \"2147483648\" for flag -slot: value out of range"},
      {{"-slot=\x01\xc3\xa9\"\\"}, "invalid value \"\\x01\xc3\xa9\\\"\\\\\" for flag -slot: parse error"},
      {{"-slot", "\t\n"}, "invalid value \"\\t\\n\" for flag -slot: parse error"},
  };
  for (const auto& c : cases) {
    SensorFlags s;
    ASSERT_EQ(s.flags.Parse(c.args), Outcome::Failed) << c.args[0];
    EXPECT_EQ(s.flags.Message(), c.message);
  }
}

TEST(FlagSet, HelpIsRequestedByItsNamesOnly) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, {"-help"}, {"--h"}, {"--help"}, {"-h=1"},
        {"-slot", "3", "-help"}}) {
    SensorFlags s;
    EXPECT_EQ(s.flags.Parse(args), Outcome::HelpRequested) << args[0];
  }
  SensorFlags s;
  EXPECT_EQ(s.flags.Parse({"-hh"}), Outcome::Failed);
}

}  // namespace
