// The result of a query of the OLT whose caller tells its failing steps
// apart: a value, or a coded error together with the step that failed
// (QueryStep). It reads as core::Result does; only step() and the count of
// rows that came back without values are added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "core/result.h"

namespace oltclient {

// The step of a query that failed.
enum class QueryStep : uint8_t {
  // The authorisation list could not begin: no SNMP support, the index
  // walk's connection or the walk itself. The error's text is "SNMP Read
  // Error", its cause what failed underneath.
  kAuthIndex,
  // The authorisation list had begun reading rows and a batch of them
  // failed: the error's text is the line the sensor logs for it ("OID Não
  // encontrado", "Valor inesperado em ..."), its cause what failed
  // underneath.
  kAuthRows,
  // The status query could not begin: no SNMP support ("Invalid Query",
  // kUnsupported) or its first connection (the open error, kConnect).
  kStatusStart,
  // A batch of the status query failed: "OID Não encontrado", the GET's
  // error as the cause.
  kStatusRows,
};

template <typename T>
class QueryResult {
 public:
  QueryResult(T value) : result_(std::move(value)) {}  // NOLINT: implicit on purpose
  QueryResult(QueryStep step, core::Status error) : result_(std::move(error)), step_(step) {}

  bool ok() const { return result_.ok(); }
  const core::Status& status() const { return result_.status(); }
  const std::string& error() const { return result_.error(); }
  // Which step failed; meaningful only when !ok().
  QueryStep step() const { return step_; }

  // Of the `asked()` ONUs whose rows or values were read, how many came back
  // without values (noSuchObject, noSuchInstance, NULL, or no INTEGER where
  // one belongs). The query still succeeds: such an ONU is left out or read
  // as unknown, and the caller judges when too many make the answer unfit.
  size_t missing() const { return missing_; }
  size_t asked() const { return asked_; }
  void SetMissing(size_t missing, size_t asked) {
    missing_ = missing;
    asked_ = asked;
  }

  const T& value() const& { return result_.value(); }
  T& value() & { return result_.value(); }
  T&& value() && { return std::move(result_).value(); }

 private:
  core::Result<T> result_;
  QueryStep step_ = QueryStep::kAuthIndex;  // unused with a value
  size_t missing_ = 0;
  size_t asked_ = 0;
};

}  // namespace oltclient
