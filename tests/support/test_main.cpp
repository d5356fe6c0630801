// The test programs' main: GoogleTest's, but a run that selects no test, or
// a --gtest_filter pattern that names no test of the program, fails. So a
// renamed test or suite cannot quietly empty or widen a selection.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// GoogleTest's own wildcards: * for any run of characters, ? for one. On a
// mismatch the last * takes one more character, and matching goes on after
// it.
bool Matches(const std::string& pattern, const std::string& name)
{
    size_t p = 0, n = 0;
    size_t star = std::string::npos, star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_name = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++star_name;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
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
            if (Matches(pattern, name))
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
