// The test programs' main: GoogleTest's, but a run that selects no test, or
// a --gtest_filter pattern that names no test of the program, fails. So a
// renamed test or suite cannot quietly empty or widen a selection.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// GoogleTest's own wildcards: * for any run of characters, ? for one.
bool Matches(const char* pattern, const char* name)
{
    if (*pattern == '\0')
        return *name == '\0';
    if (*pattern == '*')
        return Matches(pattern + 1, name) || (*name != '\0' && Matches(pattern, name + 1));
    return *name != '\0' && (*pattern == '?' || *pattern == *name) && Matches(pattern + 1, name + 1);
}

// The patterns of a filter, both those that select and those after the
// '-' that leave out; an empty selecting part means every test.
std::vector<std::string> FilterPatterns(const std::string& filter)
{
    std::vector<std::string> patterns;
    std::string pattern;
    for (const char c : filter + ":") {
        if (c == ':' || c == '-') {
            if (!pattern.empty())
                patterns.push_back(pattern);
            pattern.clear();
        } else {
            pattern += c;
        }
    }
    return patterns;
}

// Whether any test of the program, selected or not, bears a name that
// pattern matches.
bool NamesATest(const std::string& pattern)
{
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < tests.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *tests.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const ::testing::TestInfo& test = *suite.GetTestInfo(j);
            const std::string name = std::string(test.test_suite_name()) + "." + test.name();
            if (Matches(pattern.c_str(), name.c_str()))
                return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    const std::string filter = GTEST_FLAG_GET(filter);
    bool names_all = true;
    for (const std::string& pattern : FilterPatterns(filter)) {
        if (!NamesATest(pattern)) {
            std::fprintf(stderr, "--gtest_filter=%s: \"%s\" names no test of this program\n", filter.c_str(),
                         pattern.c_str());
            names_all = false;
        }
    }
    if (!names_all)
        return 1;

    const int result = RUN_ALL_TESTS();
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "--gtest_filter=%s selects no test of this program\n", filter.c_str());
        return 1;
    }
    return result;
}
