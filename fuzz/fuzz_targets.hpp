// The fuzz targets, each taking arbitrary bytes (see fuzz_targets.cpp and
// pipeline_target.cpp); fuzz_all runs every one.
#pragma once

#include <string_view>

#include "pipeline_target.hpp"

void fuzz_python(std::string_view text);
void fuzz_pyproject(std::string_view text);
void fuzz_package_json(std::string_view text);
void fuzz_gitignore(std::string_view text);
void fuzz_glob(std::string_view text);
void fuzz_pep440(std::string_view text);
void fuzz_inventory(std::string_view text);
void fuzz_all(std::string_view text);
