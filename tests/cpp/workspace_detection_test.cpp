#include <gtest/gtest.h>

#include "ecosystems/python/manifest/workspace_detection.hpp"

namespace zorvan {
namespace {

FileSet inventory(std::initializer_list<std::pair<const char*, const char*>> files) {
    FileSet fs;
    fs.mode = FileSetMode::Inventory;
    fs.root = ".";
    for (const auto& [path, text] : files) {
        fs.entries[path] = std::string_view(text).size();
        fs.contents[path] = std::string(text);
    }
    return fs;
}

std::vector<std::string> codes(const WorkspaceDetection& d) {
    std::vector<std::string> out;
    for (const auto& x : d.diagnostics) out.push_back(x.code + " " + x.message + " @" + x.path.value_or(""));
    return out;
}

TEST(WorkspaceDetection, UvMembersMissingPyprojectAndExclude) {
    const FileSet fs = inventory({
        {"pyproject.toml", "[tool.uv.workspace]\nmembers = ['./packages/*', 'libs/*', 'Tools/**/x']\nexclude = ['packages/legacy']\n"},
        {"packages/a/pyproject.toml", "[project]\nname='a'\n"},
        {"packages/b/README.md", "b"},
        {"packages/legacy/setup.py", ""},
        {".hidden/tool/pyproject.toml", "[project]\nname='h'\n"},
        {"tools/deep/x/pyproject.toml", "[project]\nname='x'\n[tool.uv.workspace]\n"},
        {"libs", "not a directory"},
    });
    const WorkspaceDetection d = detect_workspace(fs, {}, true, true);
    ASSERT_TRUE(d.workspace);
    EXPECT_EQ(d.workspace->kind, "uv");
    EXPECT_EQ(d.workspace->members, (std::vector<std::string>{".", "packages/a", "tools/deep/x"}));
    EXPECT_EQ(codes(d), (std::vector<std::string>{
                            "ZR400 workspace member `packages/b` is missing a pyproject.toml @.",
                            "ZR402 workspace members glob `libs/*` matched nothing @.",
                            "ZR401 nested workspace: member declares its own [tool.uv.workspace] @tools/deep/x",
                        }));
}

TEST(WorkspaceDetection, HiddenDirectoriesNeverMatch) {
    const FileSet fs = inventory({
        {"pyproject.toml", "[tool.uv.workspace]\nmembers = ['**/tool']\n"},
        {".hidden/tool/pyproject.toml", "[project]\n"},
    });
    const WorkspaceDetection d = detect_workspace(fs, {}, true, true);
    ASSERT_TRUE(d.workspace);
    EXPECT_EQ(d.workspace->members, (std::vector<std::string>{"."}));
    EXPECT_EQ(codes(d), (std::vector<std::string>{"ZR402 workspace members glob `**/tool` matched nothing @."}));
}

TEST(WorkspaceDetection, NoMembersAndDisabledPython) {
    const FileSet fs = inventory({{"pyproject.toml", "[tool.uv.workspace]\n"}});
    const WorkspaceDetection d = detect_workspace(fs, {}, true, true);
    ASSERT_TRUE(d.workspace);
    EXPECT_EQ(d.workspace->members, (std::vector<std::string>{"."}));
    EXPECT_FALSE(detect_workspace(fs, {}, false, true).workspace);
    EXPECT_FALSE(detect_workspace(inventory({{"pyproject.toml", "[tool.uv"}}), {}, true, true).workspace);
}

TEST(WorkspaceDetection, NodeAloneAndMixed) {
    node::NodeWorkspaceDeclaration nested;
    nested.dir = "sub";
    nested.members = {"sub/x"};
    node::NodeWorkspaceDeclaration root;
    root.dir = ".";
    root.members = {"web", "apps/a"};
    root.unmatched_patterns = {"tools/*"};
    root.package_manager.package_manager = "pnpm";
    const FileSet plain = inventory({{"package.json", "{}"}});
    WorkspaceDetection d = detect_workspace(plain, {nested, root}, true, true);
    ASSERT_TRUE(d.workspace);
    EXPECT_EQ(d.workspace->kind, "pnpm");
    EXPECT_EQ(d.workspace->members, (std::vector<std::string>{".", "apps/a", "web"}));
    EXPECT_EQ(codes(d), (std::vector<std::string>{"ZR402 workspace members glob `tools/*` matched nothing @."}));
    root.package_manager.package_manager.reset();
    EXPECT_EQ(detect_workspace(plain, {root}, true, true).workspace->kind, "node");
    EXPECT_FALSE(detect_workspace(plain, {root}, true, false).workspace);

    const FileSet uv = inventory({
        {"pyproject.toml", "[tool.uv.workspace]\nmembers = ['web']\n"},
        {"web/pyproject.toml", "[project]\n"},
    });
    d = detect_workspace(uv, {root}, true, true);
    EXPECT_EQ(d.workspace->kind, "mixed");
    EXPECT_EQ(d.workspace->members, (std::vector<std::string>{".", "apps/a", "web"}));
}

}  // namespace
}  // namespace zorvan
