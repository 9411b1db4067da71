// The files of an address the tests know to be acceptable.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "util/filenames.h"

namespace util {

inline OltFiles FilesOf(const std::string& address) {
  core::Result<OltFiles> files = OltFiles::For(address);
  EXPECT_TRUE(files.ok()) << address << ": " << files.error();
  if (!files.ok()) std::abort();  // nothing of the test can go on
  return std::move(files).value();
}

}  // namespace util
