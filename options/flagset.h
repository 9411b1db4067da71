// Command-line options of the form -name=value, --name=value or -name value.
//
// Parsing reads the arguments in order and stops at the first argument that
// is not an option (left in place), at a lone "-" (left in place) or after a
// lone "--" (dropped). "-h" and "-help", when no such option is defined, ask
// for the usage text. A repeated option keeps its last value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace options {

class FlagSet {
 public:
  // `program` is the program path as invoked; the usage text names it.
  explicit FlagSet(std::string program);

  // Defines a text option and sets `*target` to its default at once.
  void String(const std::string& name, std::string* target, const std::string& default_value,
              const std::string& help);
  // Defines a signed 32-bit option (see parse_int.h) likewise.
  void Int(const std::string& name, int32_t* target, int32_t default_value,
           const std::string& help);

  enum class Outcome { Parsed, HelpRequested, Failed };

  // Parses `args` (without the program path). On Failed, Message() holds the
  // one-line reason; on Parsed, Remaining() the arguments left over.
  Outcome Parse(const std::vector<std::string>& args);

  const std::string& Message() const { return message_; }
  // The same line with the argument or name it quotes as %s escaped as in a
  // log line (Escape; a %q value is quoted already): one line of printable
  // UTF-8, for a place where the raw bytes must not go (an error document).
  const std::string& EscapedMessage() const { return escaped_message_; }
  const std::vector<std::string>& Remaining() const { return remaining_; }

  // "Usage of <program>:" and one entry per option in name order.
  std::string Usage() const;

 private:
  struct Flag {
    std::string name;
    std::string help;
    std::string* text = nullptr;  // exactly one of text and number is set
    int32_t* number = nullptr;
    std::string default_text;
    int32_t default_number = 0;
  };

  Flag* Find(const std::string& name);
  // Sets the option's value from text. When it does not parse, leaves the
  // value as it was, puts the reason in message_ and returns false.
  bool Set(Flag& flag, const std::string& value);

  std::string program_;
  std::vector<Flag> flags_;
  std::string message_;
  std::string escaped_message_;
  std::vector<std::string> remaining_;
};

}  // namespace options
