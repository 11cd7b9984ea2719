// A file name in the tests' temporary folder that no other test process
// uses at the same time: ctest runs the cases of one test binary as
// processes of their own, side by side.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

inline std::string temp_path(const std::string& name)
{
    return ::testing::TempDir() + std::to_string(static_cast<long>(getpid())) + "_" + name;
}
