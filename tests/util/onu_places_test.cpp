// The places a capture counts: rows the position index cannot hold are left
// out, each with a note naming it; a place listed twice counts once.
#include "util/onu_places.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oltclient/utils.h"
#include "tree_records.h"

namespace util {
namespace {

using testing_records::Authorised;

TEST(OnuPlaces, EachPlaceTheIndexHoldsFitsAndNoOther) {
  struct Case {
    uint32_t slot, pon, onu;
    bool fits;
  };
  // Each refused row breaks one number and leaves the other two at 1, so a failure points at a
  // single bound. Slot 4294967295 has 127 in its low seven bits, so a check made after the slot is
  // cut to seven bits would let it through.
  const Case cases[] = {
      {1, 1, 1, true},        {127, 63, 2047, true}, {64, 1, 1, true},
      {0, 1, 1, false},       {1, 0, 1, false},      {1, 1, 0, false},
      {128, 1, 1, false},     {200, 1, 1, false},    {1, 64, 1, false},
      {1, 1, 2048, false},    {4294967295u, 1, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitsPositionIndex(Authorised(c.slot, c.pon, c.onu)), c.fits)
        << c.slot << "/" << c.pon << "/" << c.onu;
  }
  // A position index that is not the one its numbers make.
  oltclient::Auth other = Authorised(1, 1, 1);
  // All three numbers stay in range here, so only a comparison of Oid with the index they make can
  // refuse this row.
  other.Oid = oltclient::PositionToOid(1, 1, 2, 0);
  EXPECT_FALSE(FitsPositionIndex(other));
}

TEST(OnuPlaces, RowsLeftOutAreNamedAndRepeatedPlacesCountOnce) {
  // Seven rows, of which two do not fit and two are repeats, leave three. Slot 200 folds to 200 -
  // 128 = 72, so if repeats were dropped by index before the range check, the real 72/1/1 would be
  // lost as a repeat of it.
  std::vector<oltclient::Auth> list = {
      Authorised(1, 1, 1, std::string("\x00\x0a\x01\x01\x00\x01", 6)),
      Authorised(200, 1, 1, std::string("\x00\x0a\xc8\x01\x00\x01", 6)),  // folds into slot 72
      Authorised(72, 1, 1),
      Authorised(1, 1, 1, "second row of 1/1/1"),
      Authorised(3, 64, 5),
      Authorised(3, 2, 5),
      Authorised(72, 1, 1),
  };
  // Both rows of 1/1/1 have the same Oid, so the password is what tells which of them stayed.
  list[3].Password = "second";
  const std::vector<core::Status> notes = KeepCountedPlaces(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Oid, oltclient::PositionToOid(1, 1, 1, 0));
  EXPECT_TRUE(list[0].Password.empty());  // the first row of a place stays
  EXPECT_EQ(list[1].Oid, oltclient::PositionToOid(72, 1, 1, 0));
  EXPECT_EQ(list[2].Oid, oltclient::PositionToOid(3, 2, 5, 0));
  ASSERT_EQ(notes.size(), 2u);
  // Row numbers count from 1 in the list as it was given: index 1 is "linha 2", and index 4 is
  // "linha 5" although other rows before it were dropped. Repeated places get no note.
  EXPECT_EQ(notes[0].text(),
            "Autorização da ONU slot 200, PON 1, ONU 1 (linha 2 da lista, MAC "
            "00:0a:c8:01:00:01) fora do índice de posição (slot 1 a 127, PON 1 a 63, ONU 1 a "
            "2047): deixada fora das contagens");
  EXPECT_EQ(notes[1].text(),
            "Autorização da ONU slot 3, PON 64, ONU 5 (linha 5 da lista) fora do índice de "
            "posição (slot 1 a 127, PON 1 a 63, ONU 1 a 2047): deixada fora das contagens");
  EXPECT_FALSE(notes[0].ok());
}

TEST(OnuPlaces, AListThatFitsStaysAsItIs) {
  std::vector<oltclient::Auth> list = {Authorised(16, 63, 2047), Authorised(1, 1, 1),
                                       Authorised(127, 1, 1)};
  // KeepCountedPlaces edits the list in place, so the comparison needs a copy. The slots run 16,
  // 1, 127, so a result put in position order would fail the loop.
  const std::vector<oltclient::Auth> before = list;
  EXPECT_TRUE(KeepCountedPlaces(list).empty());
  ASSERT_EQ(list.size(), before.size());
  for (size_t k = 0; k < list.size(); ++k) EXPECT_EQ(list[k].Oid, before[k].Oid);
}

}  // namespace
}  // namespace util
