// Result types shared by every layer: an operation returns either a value or
// an error. An error carries a code (what kind of thing failed, for callers
// that act on it), a one-line text (what the operation says of it) and,
// optionally, the cause beneath it (what the layer below said). Nothing here
// throws across a library boundary; callers test ok() before touching the
// value.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace core {

// What failed. Callers branch on the code, never on the text.
enum class Code : uint8_t {
  kOk = 0,
  kUnspecified,      // an error whose kind no caller tells apart
  kInvalidArgument,  // the request itself is wrong (an OID that is no OID, too many OIDs)
  kUnsupported,      // the client or the agent does not offer the operation
  kConnect,          // a connection could not be opened (name look-up, socket)
  kNetwork,          // a send or receive failed on an open connection
  kTimeout,          // no answer in time
  kNoAnswer,         // no answer in time, and nothing at all came from the peer on that connection
  kAgentError,       // the agent answered, but with an error or an answer that does not fit the request
  kDecode,           // a value that does not have the form it must have
  kNotFound,         // a file or entry that is not there
  kFileRead,         // a file that could not be read
  kTooLarge,         // a file larger than the reader takes
  kFileWrite,        // a file that could not be written
  kBusy,             // held by another process (a lock)
};

// The code's name, for tests and diagnostics: "time-out", "agent error", ...
std::string_view CodeName(Code code);

// The outcome of an operation that yields no value.
class Status {
 public:
  static Status Ok() { return Status(); }
  // An error of `code` with `text`, and what the layer beneath said of it.
  static Status Error(Code code, std::string text, std::string cause = std::string()) {
    assert(code != Code::kOk && "an error needs a code other than kOk");
    return Status(code, std::move(text), std::move(cause));
  }
  static Status Error(std::string text) { return Error(Code::kUnspecified, std::move(text)); }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  // The one-line error text; empty when ok().
  const std::string& text() const { return text_; }
  // What failed underneath, as that layer said it; empty when the text says
  // it all.
  const std::string& cause() const { return cause_; }

  // The same failure told by the layer above: `text` in front, this text
  // (with its own cause) becoming the cause. The code stays.
  Status Within(std::string text) const {
    return Status(code_, std::move(text), cause_.empty() ? text_ : text_ + ": " + cause_);
  }

 private:
  Status() = default;
  Status(Code code, std::string text, std::string cause)
      : code_(code), text_(std::move(text)), cause_(std::move(cause)) {}

  Code code_ = Code::kOk;
  std::string text_;
  std::string cause_;
};

inline std::string_view CodeName(Code code) {
  switch (code) {
    case Code::kOk: return "ok";
    case Code::kUnspecified: return "error";
    case Code::kInvalidArgument: return "invalid argument";
    case Code::kUnsupported: return "unsupported";
    case Code::kConnect: return "connect";
    case Code::kNetwork: return "network";
    case Code::kTimeout: return "time-out";
    case Code::kNoAnswer: return "no answer";
    case Code::kAgentError: return "agent error";
    case Code::kDecode: return "decode";
    case Code::kNotFound: return "not found";
    case Code::kFileRead: return "file read";
    case Code::kTooLarge: return "too large";
    case Code::kFileWrite: return "file write";
    case Code::kBusy: return "busy";
  }
  return "error";
}

// A value of type T, or an error. A failed Result holds no value at all, which
// is different from a present but empty value (an empty list, say).
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Status error) : error_(std::move(error)) {  // NOLINT
    assert(!error_.ok() && "a Result built from a Status must carry an error");
  }

  bool ok() const { return value_.has_value(); }
  const Status& status() const { return error_; }
  const std::string& error() const { return error_.text(); }

  // The value; only when ok(). A debug build stops at a call on an error.
  const T& value() const& {
    assert(ok() && "value() of a Result that holds an error");
    return *value_;
  }
  T& value() & {
    assert(ok() && "value() of a Result that holds an error");
    return *value_;
  }
  T&& value() && {
    assert(ok() && "value() of a Result that holds an error");
    return std::move(*value_);
  }

 private:
  std::optional<T> value_;
  Status error_ = Status::Ok();
};

}  // namespace core
