// Result types shared by every layer: an operation returns either a value or
// an error with a one-line English text. Nothing here throws across a library
// boundary; callers test ok() before touching the value.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace core {

// The outcome of an operation that yields no value.
class Status {
 public:
  static Status Ok() { return Status(); }
  static Status Error(std::string text) { return Status(std::move(text)); }

  bool ok() const { return !failed_; }
  // The one-line error text; empty when ok().
  const std::string& text() const { return text_; }

 private:
  Status() = default;
  explicit Status(std::string text) : failed_(true), text_(std::move(text)) {}

  bool failed_ = false;
  std::string text_;
};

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

  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }

 private:
  std::optional<T> value_;
  Status error_ = Status::Ok();
};

}  // namespace core
