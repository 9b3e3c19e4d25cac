#include "ecosystems/python/manifest/discovery.hpp"

#include <algorithm>

#include "platform/repo_path/repo_path.hpp"
#include "platform/text/text.hpp"

namespace zorvan::python {
namespace {

bool is_requirements_file(std::string_view rel) {
    const auto slash_count = std::count(rel.begin(), rel.end(), '/');
    if (slash_count == 0) return rel.starts_with("requirements") && rel.ends_with(".txt");
    return slash_count == 1 && rel.starts_with("requirements/") && rel.ends_with(".txt");
}

}  // namespace

bool has_inline_script_block(std::string_view text) {
    for (const std::string_view line : text::split_lines(text)) {
        if (text::trim(line) == "# /// script") return true;
    }
    return false;
}

ManifestDiscovery discover_python_manifests(const fileset::FileSet& files, std::string_view dir) {
    const std::string_view base = dir == "." ? std::string_view() : dir;
    ManifestDiscovery out;
    static constexpr std::pair<std::string_view, std::string_view> kFixed[] = {
        {"pyproject.toml", "pyproject"},
        {"setup.py", "setup-py"},
        {"setup.cfg", "setup-cfg"},
        {"Pipfile", "pipfile"},
    };
    for (const auto& [name, kind] : kFixed) {
        std::string path = repo_path::join(base, name);
        if (!files.contains(path)) continue;
        if (kind == "pyproject") out.pyproject_path = path;
        out.manifests.push_back(ManifestRef{std::move(path), std::string(kind)});
    }
    // Only files directly in the directory and in its "requirements"
    // subdirectory count, so every other subtree is skipped by seeking past
    // it in the ordered entries instead of visiting its files.
    const std::string prefix = base.empty() ? std::string() : std::string(base) + "/";
    auto it = files.entries.lower_bound(prefix);
    while (it != files.entries.end() && it->first.starts_with(prefix)) {
        const std::string_view path = it->first;
        const std::string_view rel = path.substr(prefix.size());
        if (const auto slash = rel.find('/');
            slash != std::string_view::npos && rel.substr(0, slash) != "requirements") {
            // '0' follows '/' in byte order: the first key past this subtree.
            std::string next = prefix;
            next.append(rel.substr(0, slash));
            next.push_back('0');
            it = files.entries.lower_bound(next);
            continue;
        }
        ++it;
        if (is_requirements_file(rel)) {
            out.manifests.push_back(ManifestRef{std::string(path), "requirements"});
            out.requirements_files.emplace_back(path);
        } else if (rel.find('/') == std::string_view::npos && rel.ends_with(".py")) {
            // A top-level script may declare the application's dependencies
            // in an inline metadata block: an inventory caller is asked for it.
            files.want(path);
            const std::optional<std::string> text = files.read_text(path);
            if (!text || !has_inline_script_block(*text)) continue;
            out.manifests.push_back(ManifestRef{std::string(path), "inline-script"});
            out.inline_scripts.emplace_back(path);
        }
    }
    std::stable_sort(out.manifests.begin(), out.manifests.end(),
                     [](const ManifestRef& a, const ManifestRef& b) { return a.path < b.path; });
    std::sort(out.requirements_files.begin(), out.requirements_files.end());
    std::sort(out.inline_scripts.begin(), out.inline_scripts.end());
    return out;
}

}  // namespace zorvan::python
