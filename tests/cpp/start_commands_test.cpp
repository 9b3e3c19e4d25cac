/*
 * Exercises how start targets are harvested from Procfiles, package.json scripts, Dockerfiles,
 * single command lines and uvicorn.run calls. A start target is a module or file, an attribute, a
 * factory flag, import roots, a declaring file and a server interface. render flattens each target
 * into one string, so every expectation compares ordered lists. The order in which sources are
 * consulted and in which entries are listed is part of the contract.
 */
#include "ecosystems/commands/start_commands.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zorvan::commands {
namespace {

// Builds an in-memory inventory in which every file is listed with its byte size and full
// contents.
fileset::FileSet inventory(const std::map<std::string, std::string>& files) {
    fileset::FileSet fs;
    fs.source.emplace<fileset::InventorySource>();
    for (const auto& [path, text] : files) {
        fs.entries[path] = text.size();
        fs.inventory()->contents[path] = text;
    }
    return fs;
}

// Each target as "module:attribute@root1,root2 <declaring file>".
std::vector<std::string> render(const std::vector<StartTarget>& targets) {
    std::vector<std::string> out;
    for (const auto& t : targets) {
        // A file path takes the place of the module when one is set, and "()" marks a factory
        // target.
        std::string s = (t.file.empty() ? t.module : t.file) + ":" + t.attribute + (t.factory ? "()" : "") + "@";
        for (std::size_t i = 0; i < t.import_roots.size(); ++i) s += (i ? "," : "") + t.import_roots[i];
        s += " " + t.declaring_file + (t.interface == ServerInterface::Wsgi ? " wsgi" : "");
        out.push_back(s);
    }
    return out;
}

// The nearer svc/Procfile comes before the root one, and its web entry leads, while the celery
// worker yields nothing. "cd svc" plus "--chdir src" gives a root of svc/src, with a default
// attribute of application and WSGI. In package.json, start and prod lead, then b and dev follow
// by key, and the lint script is dropped.
TEST(StartTargets, SourcesInOrderNearestDirectoryFirst) {
    const fileset::FileSet fs = inventory({
        {"svc/Procfile", "worker: celery -A x worker\nrelease: uvicorn rel:app\nweb: uvicorn web:app\n"},
        {"Procfile", "web: cd svc && gunicorn --chdir src flaskapp\n"},
        {"svc/package.json", R"({"scripts": {"dev": "uvicorn d:app", "lint": "ruff .", "b": "uvicorn b:app",
                                 "start": "uvicorn s:app", "prod": "hypercorn 'p:make()'"}})"},
    });
    EXPECT_EQ(render(harvest_start_targets(fs, "svc", {})),
              (std::vector<std::string>{"web:app@svc,svc/src svc/Procfile", "rel:app@svc,svc/src svc/Procfile",
                                        "flaskapp:application@svc/src Procfile wsgi",
                                        "s:app@svc,svc/src svc/package.json", "p:make()@svc,svc/src svc/package.json",
                                        "b:app@svc,svc/src svc/package.json", "d:app@svc,svc/src svc/package.json"}));
}

// The base stage's CMD is not reported. In the final stage, "cd /code/app" maps back through
// WORKDIR /code and "COPY app ./app" to the source directory "app". For "api", its own
// Dockerfile.prod comes first and gives a file target with an empty attribute.
TEST(StartTargets, DockerfileWorkdirAndCdMapThroughCopies) {
    const fileset::FileSet fs = inventory({
        {"Dockerfile",
         "FROM python AS base\nCMD uvicorn base:app\n"
         "FROM base\n# the service\nWORKDIR /code\nCOPY --from=base /x /code\nCOPY app ./app\n"
         "COPY deploy/run.sh /run.sh\n"
         "ENTRYPOINT [\"/bin/sh\", \"-c\"]\nCMD [\"cd /code/app && exec granian --interface asgi main:app\"]\n"},
        {"api/Dockerfile.prod",
         "FROM python\nWORKDIR /srv\nCOPY . .\nCMD [\"fastapi\", \"run\", \"server/main.py\"]\n"},
    });
    EXPECT_EQ(render(harvest_start_targets(fs, "", {})), (std::vector<std::string>{"main:app@app,,src Dockerfile"}));
    EXPECT_EQ(
        render(harvest_start_targets(fs, "api", {})),
        (std::vector<std::string>{"api/server/main.py:@api,api/src api/Dockerfile.prod", "main:app@app Dockerfile"}));
}

TEST(StartTargets, UwsgiNamesItsApplicationByOption) {
    const auto targets = [](std::string_view line) {
        // Each line is read as if it came from a root Procfile, with empty directories and no
        // default factory.
        return render(targets_of_command_line(line, "Procfile", "", "", false));
    };
    // uwsgi takes the application from --module, from -w with a default attribute of application,
    // or from --wsgi-file with --callable, where the leading "./" is dropped. An ini file or a
    // shell variable yields no target.
    EXPECT_EQ(targets("uwsgi --http :8000 --master --module blog.wsgi:app --processes 4"),
              (std::vector<std::string>{"blog.wsgi:app@ Procfile wsgi"}));
    EXPECT_EQ(targets("uwsgi --socket /tmp/s.sock -w mysite.wsgi --chdir=src"),
              (std::vector<std::string>{"mysite.wsgi:application@src Procfile wsgi"}));
    EXPECT_EQ(targets("uwsgi --http-socket :80 --wsgi-file ./web/run.py --callable server"),
              (std::vector<std::string>{"web/run.py:server@ Procfile wsgi"}));
    EXPECT_EQ(targets("uwsgi --ini uwsgi.ini"), (std::vector<std::string>{}));
    EXPECT_EQ(targets("uwsgi --module $APP"), (std::vector<std::string>{}));
}

// Only string literals count, whether positional or given as app=, and factory=True adds the "()".
// A bare name and an f-string yield nothing.
TEST(StartTargets, UvicornRunLiterals) {
    const std::string text =
        "import uvicorn\nif __name__ == '__main__':\n    uvicorn.run('pkg.main:app', port=80)\n"
        "    uvicorn.run(\n        app=\"pkg.f:create\", factory=True)\n    uvicorn.run(app)\n"
        "    uvicorn.run(f\"{mod}:app\")\n";
    EXPECT_EQ(
        render(uvicorn_run_targets(text, "svc/run.py", "svc")),
        (std::vector<std::string>{"pkg.main:app@svc,svc/src svc/run.py", "pkg.f:create()@svc,svc/src svc/run.py"}));
}

}  // namespace
}  // namespace zorvan::commands
