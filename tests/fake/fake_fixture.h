#pragma once

#include <gtest/gtest.h>

#include "tests/fake/fake_win32.h"

/// Every test of code linked against the fake starts from a clean script.
class FakeWin32Test : public ::testing::Test {
 protected:
  void SetUp() override { ResetFake(); }
  FakeWin32& fake = Fake();
};
