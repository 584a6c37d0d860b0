#pragma once

// Test names from a case's `name`: letters and digits kept, the rest "_".

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace kestrova::testing {

template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace kestrova::testing
