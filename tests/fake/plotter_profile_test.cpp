#include "profile/plotter_profile.h"

#include <string>

#include "tests/fake/fake_fixture.h"
#include "tests/support/expected_profile.h"

namespace {

using WritePlotterProfileTest = FakeWin32Test;

// Checked as written, which a read back cannot do: it trims the
// Terminator's one space away.
TEST_F(WritePlotterProfileTest, WritesTheVelorimValuesVerbatimInOrder) {
  WritePlotterProfile("C:\\p\\kelto.ini");
  ASSERT_EQ(fake.writes.size(), 21u);
  for (std::size_t i = 0; i < 21; ++i) {
    EXPECT_EQ(fake.writes[i].section, "Plotter Settings");
    EXPECT_EQ(fake.writes[i].key, kExpectedProfile[i].key);
    EXPECT_EQ(fake.writes[i].value, kExpectedProfile[i].value) << kExpectedProfile[i].key;
    EXPECT_EQ(fake.writes[i].path, "C:\\p\\kelto.ini");
  }
  EXPECT_EQ(fake.calls.back(), "Flush(C:\\p\\kelto.ini)");
}

}  // namespace
