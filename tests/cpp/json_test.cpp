/*
 * Checks to_canonical_json output byte for byte: keys follow each record's field order rather than
 * sorted order, no whitespace appears, an absent optional value prints as null, and an empty list
 * prints as []. A default ScanResult shows the defaults for status, completeness, upload_root and
 * scan_origin. The other tests fill records by aggregate initialization, so each braced list
 * follows member order, as the keys in the expected text show.
 */
#include "model/json.hpp"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(CanonicalJson, EmptyResult) {
    ScanResult r;
    // Only root is set, yet upload_root and scan_origin still print "." and schema_version prints
    // 3.
    r.root = ".";
    EXPECT_EQ(to_canonical_json(r),
              "{\"schema_version\":3,\"root\":\".\",\"upload_root\":\".\",\"scan_origin\":\".\",\"status\":"
              "\"complete\",\"completeness\":\"complete\",\"file_requests\":[],\"workspace\":null,"
              "\"applications\":[],\"diagnostics\":[]}");
}

TEST(CanonicalJson, StringEscapes) {
    ScanResult r;
    r.root = std::string("q\"b\\\b\t\n\f\r\x01\x1f/\x7f\xc3\xa9", 15);
    const std::string out = to_canonical_json(r);
    EXPECT_NE(out.find("\"root\":\"q\\\"b\\\\\\b\\t\\n\\f\\r\\u0001\\u001f/\x7f\xc3\xa9\""), std::string::npos) << out;
    r.root = std::string("a\0b", 3);
    EXPECT_NE(to_canonical_json(r).find("\"root\":\"a\\u0000b\""), std::string::npos);
}

TEST(CanonicalJson, NestedRecordsInFieldOrder) {
    ScanResult r;
    r.root = "/repo";
    // Positional fields: path, reason and priority.
    r.file_requests.push_back({"pyproject.toml", "application manifest", 10});
    r.workspace = Workspace{"uv", ".", true, {".", "libs/a"}};
    Application app;
    app.application_dir = ".";
    app.name = "svc";
    app.technologies.push_back({"fastapi",
                                "framework",
                                "primary",
                                "high",
                                {{"dependency-declared", "pyproject.toml", std::nullopt, "fastapi"}}});
    app.entrypoint = Entrypoint{"asgi", "app.main", "app", false, ".", "inferred", "app.main:app"};
    // The final {} is the declared list, which is filled below. The std::nullopt for the package
    // manager version prints null.
    DependencySet deps{"python", "uv", std::nullopt, {{"pyproject.toml", "pyproject"}}, {}};
    deps.declared.push_back(
        {"fastapi", "fastapi>=0.1", ">=0.1", {"all"}, std::nullopt, "project", {"pyproject.toml", std::nullopt}});
    app.dependencies.push_back(deps);
    app.build_scripts.push_back({"build",
                                 "vite build",
                                 "npm",
                                 std::nullopt,
                                 std::vector<std::string>{"vite", "build"},
                                 {"package.json", std::nullopt}});
    // This script has no argv at all, so it prints "argv":null. The next test shows an engaged but
    // empty argv.
    app.build_scripts.push_back(
        {"build", "a && b", std::nullopt, std::nullopt, std::nullopt, {"package.json", std::nullopt}});
    app.python = PythonInfo{">=3.11", {{".python-version", "3.12"}}};
    // A present span prints as an object with its four numbers; a span left as nullopt prints
    // null.
    app.diagnostics.push_back({"ZR200", "error", "Python syntax error: x", "m.py", Span{1, 2, 3, 4}});
    r.applications.push_back(app);
    const std::string out = to_canonical_json(r);
    const std::string expected =
        "{\"schema_version\":3,\"root\":\"/repo\",\"upload_root\":\".\",\"scan_origin\":\".\",\"status\":\"complete\","
        "\"completeness\":\"complete\",\"file_requests\":[{\"path\":\"pyproject.toml\",\"reason\":\"application "
        "manifest\",\"priority\":10}],\"workspace\":{\"kind\":\"uv\",\"path\":\".\",\"virtual_root\":true,\"members\":["
        "\".\",\"libs/a\"]},\"applications\":[{\"application_dir\":\".\",\"name\":\"svc\",\"technologies\":[{\"name\":"
        "\"fastapi\",\"kind\":\"framework\",\"role\":\"primary\",\"confidence\":\"high\",\"evidence\":[{\"kind\":"
        "\"dependency-declared\",\"path\":\"pyproject.toml\",\"span\":null,\"detail\":\"fastapi\"}]}],\"entrypoint\":{"
        "\"kind\":\"asgi\",\"module\":\"app.main\",\"attribute\":\"app\",\"is_factory\":false,\"import_root\":\".\","
        "\"source\":\"inferred\",\"as_string\":\"app.main:app\"},\"dependencies\":[{\"ecosystem\":\"python\","
        "\"package_manager\":\"uv\",\"package_manager_version\":null,\"manifests\":[{\"path\":\"pyproject.toml\","
        "\"kind\":\"pyproject\"}],\"declared\":[{\"name\":\"fastapi\",\"raw\":\"fastapi>=0.1\",\"specifier\":\">=0.1\","
        "\"extras\":[\"all\"],\"markers\":null,\"group\":\"project\",\"source\":{\"path\":\"pyproject.toml\",\"span\":"
        "null}}]}],\"build_scripts\":[{\"name\":\"build\",\"command\":\"vite build\",\"package_manager\":\"npm\","
        "\"package_manager_version\":null,\"argv\":[\"vite\",\"build\"],\"source\":{\"path\":\"package.json\",\"span\":"
        "null}},{\"name\":\"build\",\"command\":\"a && b\",\"package_manager\":null,\"package_manager_version\":null,"
        "\"argv\":null,\"source\":{\"path\":\"package.json\",\"span\":null}}],\"env_vars\":[],\"python\":{"
        "\"requires_python\":\">=3.11\",\"version_pins\":[{\"source\":\".python-version\",\"value\":\"3.12\"}]},"
        "\"node\":null,\"evidence\":[],\"diagnostics\":[{\"code\":\"ZR200\",\"severity\":\"error\",\"message\":"
        "\"Python syntax error: x\",\"path\":\"m.py\",\"span\":{\"start_line\":1,\"start_col\":2,\"end_line\":3,"
        "\"end_col\":4}}]}],\"diagnostics\":[]}";
    // The whole string is compared, so any change in field order, spacing or escaping fails here.
    EXPECT_EQ(out, expected);
}

TEST(CanonicalJson, EnvVarFieldsAndEmptyArgv) {
    ScanResult r;
    Application app;
    // The eleven positional values map in order onto the keys from names to confidence;
    // origin_span is left empty and prints null.
    app.env_vars.push_back(
        {{"A", "B"}, true, false, "str", false, false, "env", "x.py", std::nullopt, "os.environ", "high"});
    app.build_scripts.push_back(
        {"build", "", std::nullopt, std::nullopt, std::vector<std::string>{}, {"package.json", std::nullopt}});
    r.applications.push_back(app);
    const std::string out = to_canonical_json(r);
    EXPECT_NE(out.find("\"env_vars\":[{\"names\":[\"A\",\"B\"],\"required\":true,\"case_sensitive\":false,"
                       "\"value_kind\":\"str\",\"has_default\":false,\"default_is_computed\":false,\"source\":\"env\","
                       "\"origin_path\":\"x.py\",\"origin_span\":null,\"origin_symbol\":\"os.environ\","
                       "\"confidence\":\"high\"}]"),
              std::string::npos);
    // An engaged but empty argv prints [] rather than null.
    EXPECT_NE(out.find("\"argv\":[]"), std::string::npos);
}

}  // namespace
}  // namespace zorvan
