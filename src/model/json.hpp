// Canonical JSON of a ScanResult: UTF-8, keys in field declaration order, no
// insignificant white space, every field present (absent optionals as null).
#pragma once

#include <string>

#include "model/records.hpp"

namespace zorvan {

std::string to_canonical_json(const ScanResult& result);

}  // namespace zorvan
