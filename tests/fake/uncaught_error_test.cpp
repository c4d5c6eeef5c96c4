#include "runtime/uncaught_error.h"

#include <new>
#include <stdexcept>

#include "tests/fake/fake_fixture.h"

namespace {

TEST(FormatErrorBoxTextTest, EndsTheMessageWithOneFullStop) {
  EXPECT_EQ(FormatErrorBoxText("E", "A.EXE", 0xABC, "boom"),
            "Exception E in module A.EXE at 00000ABC.\r\nboom.\r\n");
  EXPECT_EQ(FormatErrorBoxText("E", "A.EXE", 0xFFFFFFFF, "done."),
            "Exception E in module A.EXE at FFFFFFFF.\r\ndone.\r\n");
  EXPECT_EQ(FormatErrorBoxText("E", "A.EXE", 0, ""),
            "Exception E in module A.EXE at 00000000.\r\n\r\n");
}

using UncaughtErrorTest = FakeWin32Test;

TEST_F(UncaughtErrorTest, NormalExitCodePassesThroughWithoutABox) {
  EXPECT_EQ(RunWithDefaultErrorHandling([] { return 3; }), 3);
  EXPECT_TRUE(fake.calls.empty());
}

// Errors that are not the run-time library's own take the same path under
// their own class name and message.
struct ForeignError {
  int (*raise)();
  const char* expectedText;
};

const ForeignError kForeignErrors[] = {
    {[]() -> int { throw std::bad_alloc(); },
     "Exception std::bad_alloc in module PLOTTER.EXE at 00001234.\r\n"
     "std::bad_alloc.\r\n"},
    {[]() -> int { throw std::runtime_error("disk on fire"); },
     "Exception std::runtime_error in module PLOTTER.EXE at 00001234.\r\n"
     "disk on fire.\r\n"},
    {[]() -> int { throw 42; },
     "Exception int in module PLOTTER.EXE at 00001234.\r\n\r\n"},
};

void PrintTo(const ForeignError& e, std::ostream* os) { *os << e.expectedText; }

class ForeignErrorTest : public FakeWin32Test,
                         public ::testing::WithParamInterface<ForeignError> {};

TEST_P(ForeignErrorTest, IsOfferedToTheSystemThenShownWithExitCodeOne) {
  EXPECT_EQ(RunWithDefaultErrorHandling(GetParam().raise), 1);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{
                            "OfferToSystemErrorFilter",
                            "MessageBoxA(Application Error)"}));
  EXPECT_EQ(fake.boxes[0].text, GetParam().expectedText);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ForeignErrorTest, ::testing::ValuesIn(kForeignErrors));

}  // namespace
