// CaseNames - names for the cases of a TEST_P table whose records carry a `name`.
//
// How to use: a test file declares `using kb::test::PrintTo;` in the namespace of its case
// records, so that a failure prints a record by its name, and passes kb::test::CaseName()
// as the fourth argument of INSTANTIATE_TEST_SUITE_P, so that each case is named from its
// record (a name of letters, digits and underscores, as GoogleTest takes). A record that is
// better printed in full keeps a PrintTo of its own, which wins over the template.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace kb::test {

template <typename T>
concept NamedCase = requires(const T& c) {
    { c.name } -> std::convertible_to<std::string_view>;
};

template <NamedCase T>
void PrintTo(const T& c, std::ostream* os) {
    *os << std::string_view(c.name);
}

struct CaseName {
    template <NamedCase T>
    std::string operator()(const testing::TestParamInfo<T>& info) const {
        return std::string(std::string_view(info.param.name));
    }
};

}  // namespace kb::test
