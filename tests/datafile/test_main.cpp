#include <gtest/gtest.h>

#include "tests/datafile/DataFileTestSupport.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new datafile::test::UtcEnvironment);
    return RUN_ALL_TESTS();
}
