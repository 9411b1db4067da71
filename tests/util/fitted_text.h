// Checks a message's bounded list as PRTG shows it: the entries listed are
// the first ones of the expected order, the count after them is exactly the
// number left out, one entry more would not have fit in 2,000 characters,
// and the whole text fits.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace util::fitted_text {

inline constexpr size_t kRoom = 2000;

// `text`, a <text> element's content, is `before`, then `head` and the first
// entries of `expected` (as escaped in the document) joined by ", ", then "
// e mais N" when N are left out, then `after`. Returns how many are listed.
inline size_t ExpectFitted(const std::string& text, const std::string& before,
                           const std::string& head, const std::vector<std::string>& expected,
                           const std::string& after) {
  EXPECT_LE(text.size(), kRoom) << text;
  const auto with = [&](size_t listed) {
    std::string list = before + head;
    for (size_t i = 0; i < listed; ++i) list += (i > 0 ? ", " : "") + expected[i];
    if (listed < expected.size()) {
      list += (listed > 0 ? " e mais " : "e mais ") + std::to_string(expected.size() - listed);
    }
    return list + after;
  };
  for (size_t listed = 0; listed <= expected.size(); ++listed) {
    if (with(listed) != text) continue;
    // Every longer list would have gone past the room.
    for (size_t more = listed + 1; more <= expected.size(); ++more) {
      EXPECT_GT(with(more).size(), kRoom) << listed << " listed where " << more << " fit";
    }
    return listed;
  }
  ADD_FAILURE() << "no prefix of the expected entries gives\n" << text;
  return 0;
}

}  // namespace util::fitted_text
