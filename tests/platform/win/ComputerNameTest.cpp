// The computer name: the real one, a test value, and the cut at the given length.
#include <gtest/gtest.h>

#include <string>

#include "win/ComputerName.h"

TEST(ComputerNameTest, RealNameIsNotEmptyAndTestValueReplacesIt) {
    win::test::SetComputerName("");
    EXPECT_FALSE(win::GetComputerName().empty());
    win::test::SetComputerName("desk-01");
    EXPECT_EQ("desk-01", win::GetComputerName());
    win::test::SetComputerName("");
}

TEST(ComputerNameTest, LongNameIsCutAtTheLimit) {
    win::test::SetComputerName(std::string(600, 'n'));
    EXPECT_EQ(511u, win::GetComputerName().size());
    EXPECT_EQ(4u, win::GetComputerName(4).size());
    win::test::SetComputerName("");
}
