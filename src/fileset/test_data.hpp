// Test data and project templates: directories whose projects exist to be
// read by tests or copied by a tool, never to be deployed. One predicate for
// every analyser that has to keep them apart from real projects.
#pragma once

#include <string_view>

namespace zorvan::fileset {

// Whether some "/"-separated component of a repository directory path is
// one of the names that hold test data or project templates ("test",
// "tests", "__tests__", "fixtures", "__fixtures__", "testdata", "test-data",
// "e2e", "benchmark", "benchmarks", "template", "templates"). Names compare
// exactly. The root ("" or ".") is never test data. Callers holding a file
// path pass its directory; callers that treat the scan root specially pass
// the directory relative to it.
bool is_test_data_dir(std::string_view dir);

// Whether a Python file name is one of pytest's own modules: "conftest.py",
// "test_*.py" or "*_test.py". Such a module builds apps to test them.
bool is_test_module(std::string_view file_name);

}  // namespace zorvan::fileset
