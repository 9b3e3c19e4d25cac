// Timing of the Python manifest readers on large and hostile inputs.
// Prints one line per case: name, wall time, peak resident set so far.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "ecosystems/assembly/workspace_detection.hpp"
#include "ecosystems/python/manifest/dependency_sources.hpp"
#include "ecosystems/python/manifest/pyproject.hpp"
#include "ecosystems/python/manifest/python_analysis.hpp"
#include "ecosystems/python/manifest/requirements_files.hpp"
#include "platform/toml/toml_tree.hpp"

using namespace zorvan;

namespace {

// On Linux ru_maxrss is in KiB, so dividing by 1024 gives MB. It is the peak so far and never
// falls between cases.
long peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

template <typename F>
void timed(const char* name, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t n = f();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-44s %9.1f ms  result %8zu  peak RSS %5ld MB\n", name, ms, n, peak_rss_mb());
}

// Builds an inventory FileSet holding one file: `entries` records its size and the inventory
// contents hold its text. `source` is set to InventorySource before inventory() is used.
fileset::FileSet one_file(const std::string& path, std::string content) {
    fileset::FileSet fs;
    fs.source.emplace<fileset::InventorySource>();
    fs.entries[path] = content.size();
    fs.inventory()->contents[path] = std::move(content);
    return fs;
}

}  // namespace

int main() {
    // A small pyproject that covers project dependencies, optional dependencies, dependency groups
    // with an include, uv dev-dependencies and build-system.
    const std::string typical = R"(
[project]
name = "service"
requires-python = ">=3.10"
dependencies = ["fastapi>=0.110", "uvicorn[standard]>=0.29", "pydantic>=2", "sqlalchemy>=2", "httpx"]
[project.optional-dependencies]
dev = ["pytest", "ruff", "mypy"]
[dependency-groups]
test = ["pytest-cov", {include-group = "lint"}]
lint = ["ruff"]
[tool.uv]
dev-dependencies = ["ipython"]
[tool.fastapi]
entrypoint = "service.main:app"
[build-system]
requires = ["hatchling"]
build-backend = "hatchling.build"
[tool.ruff]
line-length = 100
)";
    timed("parse_pyproject typical x10000", [&] {
        std::size_t deps = 0;
        for (int i = 0; i < 10000; ++i) {
            auto r = python::parse_pyproject(typical);
            // std::get throws if the parse returned an error instead of a PyProject.
            deps += python::read_pyproject_dependencies(std::get<python::PyProject>(r), "pyproject.toml").size();
        }
        return deps;
    });

    std::string big;
    // Appends `keyN = "value N"` lines until 2 MB is reached; the result is the top-level table
    // size.
    for (int i = 0; big.size() < 2000000; ++i)
        big += "key" + std::to_string(i) + " = \"value " + std::to_string(i) + "\"\n";
    timed("parse_toml 2 MB of key/value lines",
          [&] { return std::get<toml::TomlValue>(toml::parse_toml(big)).table.size(); });

    // One array of "pkg>=1.0" strings about 2 MB long, with a trailing comma before the closing
    // bracket.
    std::string arrays = "[project]\ndependencies = [";
    while (arrays.size() < 2000000) arrays += "\"pkg>=1.0\", ";
    arrays += "]\n";
    timed("parse_pyproject 2 MB dependencies array",
          [&] { return std::get<python::PyProject>(python::parse_pyproject(arrays)).project->dependencies->size(); });

    timed("parse_toml 100000 nested '['", [&] {
        // 100000 unclosed '[' are read as a TomlError here, and the message length is the result.
        return std::get<toml::TomlError>(toml::parse_toml("a = " + std::string(100000, '['))).message.size();
    });

    std::string million;
    // One million lines, each holding only "a".
    for (int i = 0; i < 1000000; ++i) million += "a\n";
    {
        const fileset::FileSet fs = one_file("requirements.txt", million);
        timed("requirements file of 1e6 lines",
              [&] { return python::read_requirements_files(fs, {"requirements.txt"}).size(); });
    }
    {
        // A single line of 2097000 'x' with no newline.
        const fileset::FileSet fs = one_file("requirements.txt", std::string(2097000, 'x'));
        timed("requirements file, one 2 MB line",
              [&] { return python::read_requirements_files(fs, {"requirements.txt"}).size(); });
    }
    std::string includes;
    // Each line includes a file "fN.txt" that is not in the file set.
    for (int i = 0; includes.size() < 2000000; ++i) includes += "-r f" + std::to_string(i) + ".txt\n";
    {
        const fileset::FileSet fs = one_file("requirements.txt", includes);
        timed("requirements file of 2 MB of includes",
              [&] { return python::read_requirements_files(fs, {"requirements.txt"}).size(); });
    }

    std::string chain = "[dependency-groups]\n";
    // Group gN lists "a" and includes gN+1, so the groups form one chain. The last group includes
    // a name that is never defined. Starting at 100000 keeps every number six digits long at this
    // size.
    for (int i = 0; chain.size() < 2000000; ++i) {
        chain.append("g").append(std::to_string(100000 + i)).append(" = [\"a\", {include-group = \"g");
        chain.append(std::to_string(100001 + i)).append("\"}]\n");
    }
    timed("dependency-groups include chain, 2 MB", [&] {
        return python::read_pyproject_dependencies(std::get<python::PyProject>(python::parse_pyproject(chain)),
                                                   "pyproject.toml")
            .size();
    });

    {
        // 20000 pyproject.toml directories next to 20000 requirements.txt ones.
        fileset::FileSet fs;
        fs.source.emplace<fileset::InventorySource>();
        // 40000 entries of size 10 with no contents given.
        for (int i = 0; i < 20000; ++i) {
            fs.entries["p" + std::to_string(100000 + i) + "/pyproject.toml"] = 10;
            fs.entries["r" + std::to_string(100000 + i) + "/requirements.txt"] = 10;
        }
        timed("analyze_python, 40000 candidate directories",
              [&] { return python::analyze_python(fs, std::nullopt, ".", std::nullopt).size(); });
    }
    {
        // 2000 directories whose requirements.txt all include one 70000-line
        // file, and 2000 more below a root .python-version of 140000 tokens.
        fileset::FileSet fs;
        fs.source.emplace<fileset::InventorySource>();
        std::string shared;
        // A shared file of 70000 names, and a pin file of 140000 "3.N" tokens.
        for (int i = 0; i < 70000; ++i) shared += "p" + std::to_string(i) + "\n";
        std::string pins;
        for (int i = 0; i < 140000; ++i) pins += "3." + std::to_string(i) + " ";
        fs.entries["shared.txt"] = shared.size();
        fs.inventory()->contents["shared.txt"] = shared;
        fs.entries[".python-version"] = pins.size();
        fs.inventory()->contents[".python-version"] = pins;
        for (int i = 0; i < 2000; ++i) {
            const std::string r = "r" + std::to_string(10000 + i) + "/requirements.txt";
            fs.entries[r] = 14;
            // Every requirements file includes the same ../shared.txt.
            fs.inventory()->contents[r] = "-r ../shared.txt\n";
            const std::string p = "p" + std::to_string(10000 + i) + "/pyproject.toml";
            fs.entries[p] = 10;
            fs.inventory()->contents[p] = "[project]\n";
        }
        timed("analyze_python, 4000 dirs sharing one include and pins", [&] {
            std::size_t n = 0;
            for (const auto& project : python::analyze_python(fs, std::nullopt, ".", std::nullopt)) {
                // Sums the declared dependencies and version pins over all projects found.
                n += project.dependency_set.declared.size() + project.version_pins.size();
            }
            return n;
        });
    }
    for (const int patterns : {10, 1000, 50000}) {
        fileset::FileSet fs;
        fs.source.emplace<fileset::InventorySource>();
        std::string members;
        for (int i = 0; i < patterns; ++i)
            members += "'pkg" + std::to_string(i) + "/*', '*" + std::to_string(i) + "', ";
        const std::string text = "[tool.uv.workspace]\nmembers = [" + members + "]\n";
        fs.entries["pyproject.toml"] = text.size();
        fs.inventory()->contents["pyproject.toml"] = text;
        for (int i = 0; i < 20000; ++i) fs.entries["d" + std::to_string(100000 + i) + "/x.txt"] = 1;
        const std::string name = "detect_workspace, " + std::to_string(2 * patterns) + " patterns, 20000 dirs";
        // The result is the number of diagnostics.
        timed(name.c_str(), [&] { return assembly::detect_workspace(fs, {}, true, false).diagnostics.size(); });
    }
    return 0;
}
