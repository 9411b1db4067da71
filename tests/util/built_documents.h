// Collects the documents a report builder hands to its sink, checking the
// order every builder promises: the per-slot documents, then exactly one
// per-OLT document, last.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "util/report.h"
#include "util/status_tree.h"

namespace util {

namespace built_documents {

struct Built {
  std::vector<std::pair<int, std::string>> slots;
  std::string olt;
  int oltDocuments = 0;
};

// `build` is BuildReports or BuildStateReports.
template <class Builder>
Built Collect(Builder build, const OltOnlineStatus& olt) {
  Built built;
  build(olt, [&](const ReportDocument& d) {
    if (d.PerOlt) {
      built.olt = std::string(d.Content);
      ++built.oltDocuments;
    } else {
      EXPECT_EQ(built.oltDocuments, 0) << "per-slot document after the per-OLT one";
      built.slots.emplace_back(d.SlotNumber, std::string(d.Content));
    }
  });
  EXPECT_EQ(built.oltDocuments, 1);
  return built;
}

}  // namespace built_documents

}  // namespace util
