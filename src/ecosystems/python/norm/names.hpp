// Distribution-name normalisation.
#pragma once

#include <string>
#include <string_view>

namespace zorvan::python {

// One pass over the name: "-", "." and "_" are separators and a run of them
// writes a single "-" (none at the start); ASCII capitals are lowered; every
// other byte is copied; trailing "-" are dropped. For names of ASCII letters,
// digits and separators this is the usual index normalisation except that
// trailing separators vanish: "Zope.Interface" -> "zope-interface",
// "Foo__Bar" -> "foo-bar", "pkg-" -> "pkg".
std::string normalize_name(std::string_view name);

}  // namespace zorvan::python
