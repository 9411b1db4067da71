// What a Result holds, and the debug check on reading a value that is not
// there: a caller that skips ok() stops a debug build at the read.
#include "core/result.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

core::Result<std::string> Failed() { return core::Status::Error(core::Code::kTimeout, "no answer"); }

TEST(Result, HoldsAValueOrAnError) {
  const core::Result<std::string> good = std::string("ok");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), "ok");
  EXPECT_TRUE(good.status().ok());

  const core::Result<std::string> bad = Failed();
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.status().code(), core::Code::kTimeout);
  EXPECT_EQ(bad.error(), "no answer");
}

#ifndef NDEBUG
// Each way to read the value, on a Result that holds an error.
TEST(ResultDeathTest, ReadingTheValueOfAnErrorStopsADebugBuild) {
  const core::Result<std::string> constant = Failed();
  EXPECT_DEATH((void)constant.value(), "value\\(\\) of a Result that holds an error");
  core::Result<std::string> mutable_result = Failed();
  EXPECT_DEATH((void)mutable_result.value(), "value\\(\\) of a Result that holds an error");
  EXPECT_DEATH((void)std::move(mutable_result).value(),
               "value\\(\\) of a Result that holds an error");
}
#endif

}  // namespace
