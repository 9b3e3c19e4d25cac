// The whole-pipeline fuzz target (see pipeline_target.cpp).
#pragma once

#include <string_view>

void fuzz_pipeline(std::string_view text);
