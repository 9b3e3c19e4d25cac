// Arbitrary bytes through every reader: each gives a result or a diagnostic,
// never a crash. Inputs come from a fixed-seed generator over an alphabet
// that favours TOML and requirements syntax, NUL and invalid UTF-8.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ecosystems/python/manifest/dependency_sources.hpp"
#include "ecosystems/python/manifest/requirement.hpp"
#include "ecosystems/python/manifest/requirements_files.hpp"
#include "ecosystems/python/norm/names.hpp"
#include "ecosystems/python/norm/pins.hpp"
#include "fixtures.hpp"

namespace zorvan::python {
namespace {

// Length is drawn uniformly from 0 to max_len inclusive, and each byte uniformly from the
// alphabet.
std::string random_text(std::mt19937& rng, std::size_t max_len) {
    // The second part uses the (pointer, length) constructor with 12 bytes, so its leading NUL is
    // kept rather than ending the string.
    static const std::string alphabet = std::string("ab1.=[]{},\"' #\n\r\t\\-_:+@;<>~()!rxe/") +
                                        std::string("\0\xff\xc2\xa0\xe3\x80\xc3\xa9\x81\x82\xef\xac", 12);
    std::uniform_int_distribution<std::size_t> len(0, max_len);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string out(len(rng), ' ');
    for (char& c : out) c = alphabet[pick(rng)];
    return out;
}

TEST(HostileInput, EveryReaderCopesWithRandomBytes) {
    // A fixed seed makes every run feed the same 3000 inputs, so a failure can be reproduced.
    std::mt19937 rng(20240611);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = random_text(rng, 120);
        (void)parse_pyproject(text);
        (void)parse_requirement(text, "project", "r.txt");
        (void)read_inline_script("# /// script\n" + text, "s.py");
        (void)read_pipfile_dependencies(text, "Pipfile");
        (void)scan_setup_py(text);
        (void)normalize_name(text);
        (void)check_requires_python(text, {VersionPin{".python-version", text}}, "");
        // The same bytes go into four files at once. .tool-versions gets a "python " prefix so its
        // python-line handling sees the random version text.
        const fileset::FileSet fs = testing_support::inventory({{"requirements.txt", text},
                                                                {".python-version", text},
                                                                {".tool-versions", "python " + text},
                                                                {"pyproject.toml", text}});
        (void)read_requirements_files(fs, {"requirements.txt"});
        (void)python_pins(fs, "");
        const auto app = read_application_pyproject(fs, "");
        // Reading the application pyproject must always give either a parsed record or a
        // diagnostic, never neither.
        EXPECT_TRUE(app.pyproject || app.diagnostic);
        (void)collect_python_dependencies(fs, "", discover_python_manifests(fs, ""), app.pyproject);
    }
}

}  // namespace
}  // namespace zorvan::python
