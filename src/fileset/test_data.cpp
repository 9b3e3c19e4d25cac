/*
 * Test-data and pytest-module predicates. A directory path is cut at each "/" and each component
 * is compared exactly with a fixed name list.
 */
#include "fileset/test_data.hpp"

#include <algorithm>
#include <iterator>

namespace zorvan::fileset {

namespace {

constexpr std::string_view kTestDataNames[] = {
    "test",      "tests", "__tests__", "fixtures",   "__fixtures__", "testdata",
    "test-data", "e2e",   "benchmark", "benchmarks", "template",     "templates",
};

bool is_test_data_name(std::string_view name) {
    return std::find(std::begin(kTestDataNames), std::end(kTestDataNames), name) != std::end(kTestDataNames);
}

}  // namespace

bool is_test_data_dir(std::string_view dir) {
    while (!dir.empty()) {
        // With no "/", substr(0, npos) is the whole rest, the last component; an empty component,
        // as in "a//b", matches no name.
        const auto slash = dir.find('/');
        if (is_test_data_name(dir.substr(0, slash))) return true;
        if (slash == std::string_view::npos) break;
        dir.remove_prefix(slash + 1);
    }
    return false;
}

bool is_test_module(std::string_view file_name) {
    return file_name.ends_with(".py") &&
           (file_name == "conftest.py" || file_name.starts_with("test_") || file_name.ends_with("_test.py"));
}

}  // namespace zorvan::fileset
