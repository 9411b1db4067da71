/*
 * Holds a list of option definitions, each bound to a variable of the caller, and fills those
 * variables from the command line. Options have to be defined before Parse, which splits each
 * argument into name and value, looks the name up and hands the value to Set for conversion.
 * Parsing writes as it goes, so options ahead of a faulty one keep their new values. Usage reads
 * the same definitions.
 */
#include <algorithm>

#include "options/flagset.h"
#include "options/parse_int.h"
#include "options/quote.h"

namespace options {

FlagSet::FlagSet(std::string program) : program_(std::move(program)) {}

// Only the pointer is kept, so `*target` must outlive every later Parse call.
void FlagSet::String(const std::string& name, std::string* target,
                     const std::string& default_value, const std::string& help) {
  *target = default_value;
  Flag flag;
  flag.name = name;
  flag.help = help;
  flag.text = target;
  flag.default_text = default_value;
  flags_.push_back(std::move(flag));
}

void FlagSet::Int(const std::string& name, int32_t* target, int32_t default_value,
                  const std::string& help) {
  *target = default_value;
  Flag flag;
  flag.name = name;
  flag.help = help;
  flag.number = target;
  flag.default_number = default_value;
  flags_.push_back(std::move(flag));
}

// The first definition of a name wins. The pointer goes into flags_ and is invalid once another
// option is defined.
FlagSet::Flag* FlagSet::Find(const std::string& name) {
  for (Flag& flag : flags_) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

bool FlagSet::Set(Flag& flag, const std::string& value) {
  if (flag.text != nullptr) {
    *flag.text = value;
    return true;
  }
  auto parsed = ParseInt32(value);
  if (!parsed.ok()) {
    message_ = "invalid value " + Quote(value) + " for flag -" + flag.name + ": " + parsed.error();
    escaped_message_ = message_;  // the value quoted, the name one of ours
    return false;
  }
  *flag.number = parsed.value();
  return true;
}

FlagSet::Outcome FlagSet::Parse(const std::vector<std::string>& args) {
  message_.clear();
  escaped_message_.clear();
  size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next];
    if (arg.size() < 2 || arg[0] != '-') break;  // not an option, or a lone "-"
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the options and is dropped
        ++next;
        break;
      }
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      message_ = "bad flag syntax: " + arg;
      escaped_message_ = "bad flag syntax: " + Escape(arg);
      return Outcome::Failed;
    }
    ++next;
    bool has_value = false;
    std::string value;
    // The search can start at 1 because a leading '=' was refused above. Only the first '='
    // splits: -a=b=c gives "b=c". With -a= the value is empty but present, so the next argument is
    // not consumed.
    if (const size_t eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    Flag* flag = Find(name);
    if (flag == nullptr) {
      // Checked only after the lookup fails, so a defined "h" or "help" acts as an ordinary
      // option.
      if (name == "help" || name == "h") return Outcome::HelpRequested;
      message_ = "flag provided but not defined: -" + name;
      escaped_message_ = "flag provided but not defined: -" + Escape(name);
      return Outcome::Failed;
    }
    if (!has_value) {
      if (next == args.size()) {
        message_ = "flag needs an argument: -" + name;
        escaped_message_ = message_;  // a name of a defined flag
        return Outcome::Failed;
      }
      // Taken whatever it looks like, so "-n -5" passes -5 to n.
      value = args[next++];
    }
    if (!Set(*flag, value)) return Outcome::Failed;
  }
  remaining_.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  return Outcome::Parsed;
}

std::string FlagSet::Usage() const {
  std::vector<const Flag*> sorted;
  for (const Flag& flag : flags_) sorted.push_back(&flag);
  // Sorts pointers, leaving flags_ in definition order.
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string usage = "Usage of " + program_ + ":\n";
  for (const Flag* flag : sorted) {
    usage += "  -" + flag->name + (flag->text != nullptr ? " string" : " int");
    usage += "\n    \t" + flag->help;
    // An empty or zero default is not shown.
    if (flag->text != nullptr && !flag->default_text.empty()) {
      usage += " (default " + Quote(flag->default_text) + ")";
    } else if (flag->number != nullptr && flag->default_number != 0) {
      usage += " (default " + std::to_string(flag->default_number) + ")";
    }
    usage += "\n";
  }
  return usage;
}

}  // namespace options
