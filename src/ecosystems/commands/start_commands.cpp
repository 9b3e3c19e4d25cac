/*
 * Finds the Python web applications that a repository's start files launch, from Procfiles,
 * Dockerfiles, compose files, pyproject task tables, package.json scripts and `uvicorn.run(...)`
 * calls in source. Each reader turns its file into command lines or word lists, which
 * parse_command_line or parse_command_words reduce to simple commands. targets_of_commands walks
 * those commands and follows "cd". For each command, target_of matches the program against
 * kServers, splits its arguments with that server's table of value-taking options, and fills a
 * StartTarget with module or file, attribute, interface and import roots. Dockerfile COPY rules
 * map container paths back to repository directories. harvest_start_targets reads app_dir and
 * every ancestor directory, appending to one output vector whose size bounds further additions.
 */
#include "ecosystems/commands/start_commands.hpp"

#include <algorithm>
#include <optional>

#include "platform/json/json.hpp"
#include "platform/repo_path/repo_path.hpp"
#include "platform/text/text.hpp"

namespace zorvan::commands {
namespace {

// Uvicorn options that consume the following word. split_arguments needs this list so that in
// "uvicorn --port 8000 main:app" the word 8000 is taken as the value of --port, and "main:app"
// becomes the first positional. An option missing from this list would be treated as a flag, and
// its value would be taken as the target.
constexpr std::string_view kUvicornValues[] = {"--host",
                                               "--port",
                                               "--uds",
                                               "--fd",
                                               "--reload-dir",
                                               "--reload-include",
                                               "--reload-exclude",
                                               "--reload-delay",
                                               "--workers",
                                               "--loop",
                                               "--http",
                                               "--ws",
                                               "--ws-max-size",
                                               "--ws-max-queue",
                                               "--ws-ping-interval",
                                               "--ws-ping-timeout",
                                               "--ws-per-message-deflate",
                                               "--lifespan",
                                               "--interface",
                                               "--env-file",
                                               "--log-config",
                                               "--log-level",
                                               "--root-path",
                                               "--limit-concurrency",
                                               "--backlog",
                                               "--limit-max-requests",
                                               "--timeout-keep-alive",
                                               "--timeout-graceful-shutdown",
                                               "--ssl-keyfile",
                                               "--ssl-certfile",
                                               "--ssl-keyfile-password",
                                               "--ssl-version",
                                               "--ssl-cert-reqs",
                                               "--ssl-ca-certs",
                                               "--ssl-ciphers",
                                               "--header",
                                               "--app-dir",
                                               "--h11-max-incomplete-event-size",
                                               "--forwarded-allow-ips"};
// Gunicorn's value-taking options, in both short and long spelling, because split_arguments
// matches option names as written. "-w" being listed also lets "-w4" carry its value attached.
constexpr std::string_view kGunicornValues[] = {"-b",
                                                "--bind",
                                                "-w",
                                                "--workers",
                                                "-k",
                                                "--worker-class",
                                                "-c",
                                                "--config",
                                                "-t",
                                                "--timeout",
                                                "--threads",
                                                "--chdir",
                                                "--log-level",
                                                "--access-logfile",
                                                "--error-logfile",
                                                "--log-file",
                                                "--log-config",
                                                "-e",
                                                "--env",
                                                "--max-requests",
                                                "--max-requests-jitter",
                                                "--graceful-timeout",
                                                "--keep-alive",
                                                "-n",
                                                "--name",
                                                "-p",
                                                "--pid",
                                                "-u",
                                                "--user",
                                                "-g",
                                                "--group",
                                                "--forwarded-allow-ips",
                                                "--worker-connections",
                                                "--backlog",
                                                "--pythonpath",
                                                "--access-logformat",
                                                "-m",
                                                "--umask",
                                                "--worker-tmp-dir",
                                                "--certfile",
                                                "--keyfile",
                                                "--limit-request-line",
                                                "--statsd-host",
                                                "--log-syslog-to",
                                                "--proxy-allow-from"};
// Value-taking options of hypercorn; the target is the first positional left once these and their
// values are removed.
constexpr std::string_view kHypercornValues[] = {"-b",
                                                 "--bind",
                                                 "-w",
                                                 "--workers",
                                                 "-k",
                                                 "--worker-class",
                                                 "-c",
                                                 "--config",
                                                 "--root-path",
                                                 "--log-level",
                                                 "--access-logfile",
                                                 "--error-logfile",
                                                 "--certfile",
                                                 "--keyfile",
                                                 "--graceful-timeout",
                                                 "-g",
                                                 "--group",
                                                 "-u",
                                                 "--user",
                                                 "--keep-alive",
                                                 "--backlog",
                                                 "--insecure-bind",
                                                 "--quic-bind",
                                                 "--access-logformat",
                                                 "-p",
                                                 "--pid",
                                                 "-m",
                                                 "--umask",
                                                 "--log-config",
                                                 "--read-timeout",
                                                 "--max-requests",
                                                 "--ca-certs",
                                                 "--ciphers"};
// Value-taking options of granian; "--interface" and "--working-dir" are read back in target_of.
constexpr std::string_view kGranianValues[] = {"--interface",
                                               "--host",
                                               "--port",
                                               "--workers",
                                               "--threads",
                                               "--blocking-threads",
                                               "--runtime-threads",
                                               "--loop",
                                               "--http",
                                               "--log-level",
                                               "--log-config",
                                               "--ssl-keyfile",
                                               "--ssl-certificate",
                                               "--url-path-prefix",
                                               "--working-dir",
                                               "--backlog",
                                               "--runtime-mode",
                                               "--pid-file",
                                               "--reload-paths",
                                               "--reload-ignore-dirs",
                                               "--respawn-interval",
                                               "--workers-lifetime",
                                               "--access-log-fmt",
                                               "--task-impl",
                                               "--backpressure",
                                               "--workers-kill-timeout",
                                               "--env-files",
                                               "--static-path-route",
                                               "--static-path-mount"};
// Value-taking options of daphne, so that a bind address or port is not mistaken for the
// application target.
constexpr std::string_view kDaphneValues[] = {"-b",
                                              "--bind",
                                              "-p",
                                              "--port",
                                              "-u",
                                              "--unix-socket",
                                              "--fd",
                                              "-e",
                                              "--endpoint",
                                              "--access-log",
                                              "--root-path",
                                              "--proxy-headers-host",
                                              "--proxy-headers-port",
                                              "-t",
                                              "--http-timeout",
                                              "--websocket_timeout",
                                              "--ping-interval",
                                              "--ping-timeout",
                                              "--application-close-timeout",
                                              "-v",
                                              "--verbosity",
                                              "--websocket_connect_timeout",
                                              "--server-name"};
// Value-taking options of waitress-serve; its target is also read as the first positional word.
constexpr std::string_view kWaitressValues[] = {"--host",
                                                "--port",
                                                "--listen",
                                                "--unix-socket",
                                                "--unix-socket-perms",
                                                "--threads",
                                                "--url-scheme",
                                                "--url-prefix",
                                                "--ident",
                                                "--backlog",
                                                "--recv-bytes",
                                                "--send-bytes",
                                                "--outbuf-overflow",
                                                "--inbuf-overflow",
                                                "--connection-limit",
                                                "--cleanup-interval",
                                                "--channel-timeout",
                                                "--max-request-header-size",
                                                "--max-request-body-size",
                                                "--asyncore-loop-timeout",
                                                "--trusted-proxy",
                                                "--trusted-proxy-count",
                                                "--trusted-proxy-headers"};
// Options of "fastapi run/dev" that take a value; "--entrypoint", "-e" and "--app" are the ones
// target_of reads.
constexpr std::string_view kFastapiValues[] = {"--host", "--port",       "--workers", "--root-path",
                                               "--app",  "--entrypoint", "-e",        "--forwarded-allow-ips"};

// Checked against the size of the output vector before each command is examined. In
// harvest_start_targets that vector is shared by every file read, so the bound covers the whole
// harvest rather than each file alone.
constexpr std::size_t kMaxTargetsPerSource = 64;
// Caps the logical lines kept from a Dockerfile and the non-blank YAML lines kept from a compose
// file.
constexpr std::size_t kMaxComposeLines = 20000;

// Parent directory of a repository path; used as the import root of a module that calls
// uvicorn.run.
std::string dir_of(std::string_view path) { return std::string(repo_path::parent(path)); }

// A container path ("/app/src") mapped to a repository directory through
// the COPY instructions that fill it; absent when nothing maps it.
struct CopyRule {
    std::string source;  // repository directory ("" = the context)
    std::string dest;    // absolute container path, no trailing "/"
};

// Rules are scanned from the last COPY backwards, so a later COPY into the same place wins. There
// are three cases. If the path equals dest, the answer is source. If the path lies inside dest,
// the remainder is joined under source. If the path is an ancestor of dest, the source's parent is
// returned when the source ends with dest's remaining tail. For example, "COPY svc/app /code/app"
// maps "/code" to "svc".
std::optional<std::string> map_container_path(const std::vector<CopyRule>& copies, std::string_view path) {
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
        const std::string& dest = it->dest;
        if (path == dest) return it->source;
        // A rule copying to "/" covers every path. With "COPY . /app", the path "/app/src" gives
        // rest "src", and joining it onto the empty source yields "src".
        if (dest == "/" || path.starts_with(dest + "/")) {
            const std::string_view rest = dest == "/" ? path.substr(1) : path.substr(dest.size() + 1);
            // normalize_repo_dir returns the parent of its argument, so a dummy last component
            // "/x" is appended to get this directory itself. When the result would climb above the
            // repository root, nullopt comes back and earlier rules are tried.
            if (auto d = normalize_repo_dir(repo_path::join(it->source, rest) + "/x")) return d;
        }
        // WORKDIR /code with COPY app /code/app: /code is the context's
        // parent of app.
        if (dest.starts_with(std::string(path) + "/") || (path == "/" && dest.size() > 1)) {
            // The part of dest below path. For path "/code" and dest "/code/app" this is "app";
            // for path "/" and dest "/app" it is also "app".
            const std::string_view tail =
                path == "/" ? std::string_view(dest).substr(1) : std::string_view(dest).substr(path.size() + 1);
            // "COPY app /code/app" seen from "/code": the source equals the tail, so "/code"
            // corresponds to the build context itself, the empty directory.
            if (it->source == tail) return std::string();
            if (it->source.ends_with("/" + std::string(tail))) {
                // Source "svc/app" with tail "app" gives "svc", by cutting the tail and its slash.
                return it->source.substr(0, it->source.size() - tail.size() - 1);
            }
        }
    }
    // No rule relates the path to the repository, so the caller's working directory becomes
    // unknown.
    return std::nullopt;
}

// Joins a working directory with a directory a command names, relative or
// absolute (absolute paths only through the container mapping).
std::optional<std::string> change_dir(const std::optional<std::string>& cwd, std::string_view to,
                                      const std::vector<CopyRule>* copies, const std::string& container_cwd) {
    // "cd" with an empty word leaves the directory as it was.
    if (to.empty()) return cwd;
    if (to.front() == '/') {
        // Procfile, task and package.json contexts pass no copy rules, so an absolute "cd /srv"
        // there makes the directory unknown.
        if (!copies) return std::nullopt;
        return map_container_path(*copies, to);
    }
    (void)container_cwd;
    // Once the directory is unknown, a relative change cannot recover it.
    if (!cwd) return std::nullopt;
    // A relative directory is joined onto the current one. "cd .." from the root escapes the
    // repository and gives nullopt.
    return normalize_repo_dir(repo_path::join(*cwd, to) + "/x");
}

// uWSGI's options are many and mostly take a value; only those naming the
// application and its directory are read, every other word is left alone.
constexpr std::string_view kUwsgiValues[] = {"--module",    "-w",     "--wsgi", "--callable",
                                             "--wsgi-file", "--file", "--chdir"};

// Pairs a program name with the options that take a value for that program.
struct Server {
    std::string_view program;
    std::span<const std::string_view> options_with_value;
};

// target_of compares the simple command's program name with these names exactly. Any other program
// yields no target.
constexpr Server kServers[] = {
    {"uvicorn", kUvicornValues}, {"gunicorn", kGunicornValues}, {"hypercorn", kHypercornValues},
    {"granian", kGranianValues}, {"daphne", kDaphneValues},     {"waitress-serve", kWaitressValues},
    {"fastapi", kFastapiValues}, {"uwsgi", kUwsgiValues},
};

// "module:attribute", "module:factory()" (call form) or a bare module.
struct ParsedTarget {
    std::string module;
    std::string attribute;
    bool call = false;
};

// Examples: "main:app" gives module main and attribute app. "pkg.app:create()" gives attribute
// create with call set. A bare "main" is rejected unless a default attribute is given; gunicorn
// passes "application".
std::optional<ParsedTarget> parse_target(std::string_view text, std::string_view default_attribute) {
    ParsedTarget out;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        if (default_attribute.empty()) return std::nullopt;
        out.module = std::string(text);
        out.attribute = std::string(default_attribute);
    } else {
        out.module = std::string(text.substr(0, colon));
        std::string_view attr = text.substr(colon + 1);
        const auto paren = attr.find('(');
        if (paren != std::string_view::npos) {
            // An opening parenthesis without a closing one at the end, as in "main:create(", is
            // rejected.
            if (attr.back() != ')') return std::nullopt;
            out.call = true;
            attr = attr.substr(0, paren);
        }
        out.attribute = std::string(attr);
    }
    // An empty side is rejected, so ":app", "main:" and "main:()" give nullopt.
    if (out.module.empty() || out.attribute.empty()) return std::nullopt;
    return out;
}

// The target one simple command serves, when it runs a known server.
struct CommandContext {
    std::optional<std::string> cwd;  // repository directory the command runs in
    // Dockerfile COPY rules, or null where absolute directories cannot be mapped. Compose passes
    // an empty vector.
    const std::vector<CopyRule>* copies = nullptr;
    // The container working directory as written in WORKDIR or working_dir. It is passed along to
    // change_dir.
    std::string container_cwd;
};

// The command is matched to a server, its arguments are split with that server's option table, and
// then the target text and directory options are read per server. FastAPI may name a file, and
// uwsgi may name a file or a module; those return early with a file path. Every other case goes
// through parse_target and gets an interface and an import root from the working directory or the
// server's directory option.
std::optional<StartTarget> target_of(const SimpleCommand& command, const CommandContext& context) {
    const Server* server = nullptr;
    for (const Server& s : kServers) {
        if (command.program == s.program) server = &s;
    }
    if (!server) return std::nullopt;
    // A copy is made so that the fastapi subcommand can be dropped without touching the caller's
    // command.
    SimpleCommand args = command;
    StartTarget t;
    t.server = server->program;
    if (server->program == "fastapi") {
        // Only "fastapi run" and "fastapi dev" serve an application; any other subcommand gives no
        // target.
        if (args.arguments.empty() || (args.arguments[0].text != "run" && args.arguments[0].text != "dev")) {
            return std::nullopt;
        }
        args.arguments.erase(args.arguments.begin());
    }
    const SplitArguments split = split_arguments(args, server->options_with_value);
    std::optional<std::string> dir_option;
    std::string target_text;
    if (server->program == "fastapi") {
        // An explicit entrypoint is read as "module:attribute" text and continues through the
        // common parsing below.
        if (const auto e = option_value(split, "--entrypoint")) {
            target_text = *e;
        } else if (const auto e2 = option_value(split, "-e")) {
            target_text = *e2;
        } else {
            // "fastapi run app/main.py" names a file path rather than a module, so the first
            // positional word is resolved in the repository.
            if (split.positionals.empty() || split.positionals[0].expands) return std::nullopt;
            std::string path = split.positionals[0].text;
            while (path.starts_with("./")) path.erase(0, 2);
            if (!context.cwd) return std::nullopt;
            const auto file = normalize_repo_dir(repo_path::join(*context.cwd, path) + "/x");
            // An empty result means the word resolved to the repository root itself, for example
            // ".", which names no file.
            if (!file || file->empty()) return std::nullopt;
            t.file = *file;
            // A directory argument stands for its package: "fastapi run app" gives
            // "app/__init__.py".
            if (!t.file.ends_with(".py")) t.file += "/__init__.py";
            // Without --app the attribute stays empty, and no module is set on this path.
            t.attribute = option_value(split, "--app").value_or("");
            t.import_roots.push_back(*context.cwd);
            return t;
        }
    } else if (server->program == "uwsgi") {
        // "--module pkg.wsgi:app" (also -w, --wsgi), or "--wsgi-file path.py
        // --callable app"; the callable defaults to "application".
        std::optional<std::string> module = option_value(split, "--module");
        // The module is looked for under --module, then -w, then --wsgi.
        if (!module) module = option_value(split, "-w");
        if (!module) module = option_value(split, "--wsgi");
        const std::string callable = option_value(split, "--callable").value_or("application");
        if (!module) {
            std::optional<std::string> path = option_value(split, "--wsgi-file");
            if (!path) path = option_value(split, "--file");
            // A "$" means the path is filled in at run time, so the file cannot be located.
            if (!path || path->find('$') != std::string::npos) return std::nullopt;
            std::optional<std::string> root = context.cwd;
            if (const auto chdir = option_value(split, "--chdir")) {
                if (chdir->find('$') != std::string::npos) return std::nullopt;
                // --chdir is resolved like "cd": relative to the current directory, or through the
                // copy rules when it is absolute.
                root = change_dir(context.cwd, *chdir, context.copies, context.container_cwd);
            }
            if (!root) return std::nullopt;
            while (path->starts_with("./")) path->erase(0, 2);
            const auto file = normalize_repo_dir(repo_path::join(*root, *path) + "/x");
            // Only a resolved ".py" file is accepted as a WSGI file.
            if (!file || !file->ends_with(".py")) return std::nullopt;
            t.file = *file;
            t.attribute = callable;
            t.interface = ServerInterface::Wsgi;
            t.import_roots.push_back(*root);
            return t;
        }
        target_text = *module;
        // A module without a colon gets the callable attached: "--module pkg.wsgi" becomes
        // "pkg.wsgi:application" unless --callable names another.
        if (target_text.find(':') == std::string::npos) target_text += ":" + callable;
    } else {
        // The other servers take the target as the first positional word. In "gunicorn -w 4
        // app:app", -w consumes 4 and "app:app" is positionals[0].
        if (split.positionals.empty()) {
            // waitress-serve and friends may name the target with an option.
            return std::nullopt;
        }
        // A word that would expand at run time has no known value.
        if (split.positionals[0].expands) return std::nullopt;
        target_text = split.positionals[0].text;
    }
    // Target text from an option value may still hold "$", which marks an expansion.
    if (target_text.find('$') != std::string::npos) return std::nullopt;
    // Only gunicorn accepts a bare module, taking its "application" attribute by default.
    const std::string_view default_attribute = server->program == "gunicorn" ? "application" : "";
    const auto parsed = parse_target(target_text, default_attribute);
    if (!parsed) return std::nullopt;
    t.module = parsed->module;
    t.attribute = parsed->attribute;
    // A factory is flagged by the call form "module:create()" or by a --factory or --call flag.
    t.factory = parsed->call || has_option(split, "--factory") || has_option(split, "--call");
    if (server->program == "gunicorn") {
        // -k is preferred over --worker-class. Each option_value gives the last occurrence of that
        // name.
        std::string worker = option_value(split, "-k").value_or(option_value(split, "--worker-class").value_or(""));
        const bool asgi_worker =
            worker.find("uvicorn") != std::string::npos || worker.find("Uvicorn") != std::string::npos;
        t.interface = asgi_worker ? ServerInterface::Asgi : ServerInterface::Wsgi;
        dir_option = option_value(split, "--chdir");
    } else if (server->program == "uvicorn") {
        // Only "--interface wsgi" selects WSGI. An absent option compares unequal to "wsgi", so
        // ASGI is chosen.
        t.interface = option_value(split, "--interface") == "wsgi" ? ServerInterface::Wsgi : ServerInterface::Asgi;
        dir_option = option_value(split, "--app-dir");
    } else if (server->program == "granian") {
        t.interface = option_value(split, "--interface") == "wsgi" ? ServerInterface::Wsgi : ServerInterface::Asgi;
        dir_option = option_value(split, "--working-dir");
    } else if (server->program == "waitress-serve") {
        // For hypercorn, daphne and fastapi entrypoints no interface is assigned in this chain.
        t.interface = ServerInterface::Wsgi;
    } else if (server->program == "uwsgi") {
        t.interface = ServerInterface::Wsgi;
        dir_option = option_value(split, "--chdir");
    }
    std::optional<std::string> root = context.cwd;
    if (dir_option) {
        // A directory option that expands leaves no known import root at all, rather than falling
        // back to the working directory.
        if (dir_option->find('$') != std::string::npos) {
            root.reset();
        } else {
            root = change_dir(context.cwd, *dir_option, context.copies, context.container_cwd);
        }
    }
    // When the directory is unknown, the target carries no import root from the command.
    if (root) t.import_roots.push_back(*root);
    return t;
}

// Records whether the declaring file sits in app_dir itself. Only in that case are app_dir and
// app_dir/src appended as import roots, and each is appended only if it is not already present.
void add_app_roots(StartTarget& t, std::string_view app_dir, bool in_application_dir) {
    t.in_application_dir = in_application_dir;
    if (!in_application_dir) return;
    for (const std::string& r : {std::string(app_dir), repo_path::join(app_dir, "src")}) {
        if (std::find(t.import_roots.begin(), t.import_roots.end(), r) == t.import_roots.end()) {
            t.import_roots.push_back(r);
        }
    }
}

// The targets of a list of simple commands, following "cd DIR" between them.
void targets_of_commands(const std::vector<SimpleCommand>& commands, CommandContext context,
                         std::string_view declaring_file, std::string_view shown, std::string_view app_dir,
                         bool in_application_dir, std::vector<StartTarget>& out) {
    // context is a by-value copy, so a "cd" changes the directory only for the later commands of
    // this one list.
    for (const SimpleCommand& c : commands) {
        if (out.size() >= kMaxTargetsPerSource) return;
        if (c.program == "cd") {
            // "cd" alone or "cd $DIR" leaves the directory unknown, so later targets in the list
            // get no import root from it.
            if (c.arguments.empty() || c.arguments[0].expands) {
                context.cwd.reset();
            } else {
                context.cwd = change_dir(context.cwd, c.arguments[0].text, context.copies, context.container_cwd);
            }
            continue;
        }
        auto t = target_of(c, context);
        if (!t) continue;
        // command holds the whole trimmed source line, not just this simple command, so the shown
        // text matches what the file says.
        t->declaring_file = std::string(declaring_file);
        t->command = std::string(text::trim_ascii(shown));
        add_app_roots(*t, app_dir, in_application_dir);
        out.push_back(std::move(*t));
    }
}

// ---- Procfile ----

void procfile_targets(std::string_view text, std::string_view path, std::string_view dir, std::string_view app_dir,
                      bool in_app, std::vector<StartTarget>& out) {
    // Each Procfile entry as a (process name, command) pair, in file order.
    std::vector<std::pair<std::string, std::string>> processes;
    std::size_t start = 0;
    while (start < text.size()) {
        auto eol = text.find('\n', start);
        if (eol == std::string_view::npos) eol = text.size();
        const std::string_view line = text::trim_ascii(text.substr(start, eol - start));
        start = eol + 1;
        const auto colon = line.find(':');
        // Blank lines, "#" comments and lines without a colon name no process.
        if (line.empty() || line[0] == '#' || colon == std::string_view::npos) continue;
        // The split is at the first colon, so "web: gunicorn app:app" gives name "web" and command
        // "gunicorn app:app".
        processes.emplace_back(std::string(text::trim_ascii(line.substr(0, colon))),
                               std::string(text::trim_ascii(line.substr(colon + 1))));
    }
    // "web" entries move to the front and the rest keep their order. Their targets are therefore
    // output first and are read before the size bound can stop anything.
    std::stable_partition(processes.begin(), processes.end(), [](const auto& p) { return p.first == "web"; });
    for (const auto& [name, command] : processes) {
        // Each process starts afresh in the Procfile's directory. No copy rules are given, so an
        // absolute cd loses the directory.
        CommandContext context{std::string(dir), nullptr, ""};
        targets_of_commands(parse_command_line(command), context, path, command, app_dir, in_app, out);
    }
}

// ---- Dockerfile ----

// An instruction's arguments in exec form (a JSON array of strings).
std::optional<std::vector<std::string>> exec_form(std::string_view args) {
    // Only text starting with "[" that parses as a JSON array is exec form. A single non-string
    // element rejects the whole array, and the caller then treats the text as a shell line.
    args = text::trim_ascii(args);
    if (args.empty() || args.front() != '[') return std::nullopt;
    const auto parsed = json::parse_json(args);
    if (!parsed.value || !parsed.value->is_array()) return std::nullopt;
    std::vector<std::string> words;
    for (const json::JsonValue& v : parsed.value->array) {
        if (!v.is_string()) return std::nullopt;
        words.push_back(v.text);
    }
    return words;
}

// Two passes. The first builds logical lines; the second replays FROM, WORKDIR, COPY/ADD, CMD and
// ENTRYPOINT to learn the final stage's working directory, copy rules and start command. The
// working directory is mapped back to the repository, and the start command is parsed with those
// rules in context.
void dockerfile_targets(std::string_view text, std::string_view path, std::string_view dir, std::string_view app_dir,
                        bool in_app, std::vector<StartTarget>& out) {
    // Logical lines: comments dropped, backslash continuations joined.
    std::vector<std::string> lines;
    std::string current;
    std::size_t start = 0;
    // The loop runs while start equals the size too, so a last line without a newline is still
    // handled. The breaks below stop the loop after that line.
    while (start <= text.size() && lines.size() < kMaxComposeLines) {
        auto eol = text.find('\n', start);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(start, eol - start);
        start = eol + 1;
        // CRLF files would otherwise keep a carriage return at the end of each line and hide a
        // trailing backslash.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view t = text::trim_ascii(line);
        // A comment line leaves current untouched, so a comment between continued lines does not
        // end the instruction.
        if (!t.empty() && t.front() == '#') {
            if (start > text.size()) break;
            continue;
        }
        // A trailing backslash continues the instruction; the pieces are joined with a space.
        if (!t.empty() && t.back() == '\\') {
            current += std::string(t.substr(0, t.size() - 1));
            current += ' ';
        } else {
            current += std::string(t);
            if (!text::trim_ascii(current).empty()) lines.push_back(current);
            current.clear();
        }
        if (start > text.size()) break;
    }
    // An instruction whose last line still ended in a backslash at end of file is kept.
    if (!text::trim_ascii(current).empty()) lines.push_back(current);

    std::vector<CopyRule> copies;
    std::string workdir = "/";
    std::optional<std::string> cmd;
    std::optional<std::string> entrypoint;
    for (const std::string& raw : lines) {
        const std::string_view line = text::trim_ascii(raw);
        // The keyword is the first word; the rest, trimmed, is the argument text.
        const auto space = line.find_first_of(" \t");
        std::string keyword(line.substr(0, space));
        // Instruction keywords are matched in upper case, so "from" and "FROM" are treated alike.
        std::transform(keyword.begin(), keyword.end(), keyword.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        const std::string_view args =
            space == std::string_view::npos ? std::string_view() : text::trim_ascii(line.substr(space));
        // A new stage starts with no copies, root working directory and no command. Only the last
        // stage's state reaches the target search.
        if (keyword == "FROM") {
            copies.clear();
            workdir = "/";
            cmd.reset();
            entrypoint.reset();
        } else if (keyword == "WORKDIR") {
            std::string w(args);
            // A WORKDIR holding a variable is ignored, and the previous directory stays.
            if (w.find('$') != std::string::npos) continue;
            // An absolute WORKDIR replaces the directory; a relative one is appended. For example,
            // "/app" then "WORKDIR src" gives "/app/src", and "/" then "src" gives "/src".
            if (!w.empty() && w.front() == '/') {
                workdir = w;
            } else {
                if (workdir != "/") workdir += '/';
                workdir += w;
            }
            while (workdir.size() > 1 && workdir.back() == '/') workdir.pop_back();
        } else if (keyword == "COPY" || keyword == "ADD") {
            std::vector<std::string> words;
            // COPY and ADD accept a JSON array as well as plain words.
            if (auto e = exec_form(args)) {
                words = *e;
            } else {
                // Plain whitespace split: COPY takes no shell syntax.
                std::size_t i = 0;
                while (i < args.size()) {
                    while (i < args.size() && (args[i] == ' ' || args[i] == '\t')) ++i;
                    const std::size_t b = i;
                    while (i < args.size() && args[i] != ' ' && args[i] != '\t') ++i;
                    if (i > b) words.emplace_back(args.substr(b, i - b));
                }
            }
            bool from_stage = false;
            std::vector<std::string> plain;
            for (const std::string& w : words) {
                // A copy from another stage or image does not come from the repository, so it adds
                // no rule.
                if (w.starts_with("--from")) from_stage = true;
                if (!w.starts_with("--")) plain.push_back(w);
            }
            // Only a copy with exactly one source and one destination is turned into a rule.
            if (from_stage || plain.size() != 2) continue;
            std::string source = plain[0];
            std::string dest = plain[1];
            while (source.starts_with("./")) source.erase(0, 2);
            while (source.size() > 1 && source.back() == '/') source.pop_back();
            // Sources "./src/" and "src" both become "src", and "." becomes the empty directory of
            // the Dockerfile.
            if (source == ".") source.clear();
            // Wildcards and variables do not name one known directory.
            if (source.find_first_of("*?[$") != std::string::npos) continue;
            while (dest.size() > 1 && dest.back() == '/') dest.pop_back();
            // "COPY x ." copies into the current working directory.
            if (dest == ".") {
                dest = workdir;
            } else if (dest.empty() || dest.front() != '/') {
                while (dest.starts_with("./")) dest.erase(0, 2);
                // A relative destination is placed under the working directory: "src" with WORKDIR
                // "/app" becomes "/app/src", and under "/" it becomes "/src".
                dest = (workdir == "/" ? std::string() : workdir).append("/").append(dest);
            }
            // The source is taken relative to the Dockerfile's directory; a source escaping the
            // repository adds no rule.
            const auto mapped = normalize_repo_dir(repo_path::join(dir, source) + "/x");
            if (!mapped) continue;
            copies.push_back(CopyRule{*mapped, dest});
        } else if (keyword == "CMD") {
            // A later CMD or ENTRYPOINT replaces an earlier one in the same stage; both are kept
            // as raw argument text.
            cmd = std::string(args);
        } else if (keyword == "ENTRYPOINT") {
            entrypoint = std::string(args);
        }
    }
    // The final working directory mapped through the copy rules.
    std::optional<std::string> cwd = map_container_path(copies, workdir);
    // With no COPY at all, the command runs in the Dockerfile's directory. If copies exist but
    // none maps the working directory, it stays unknown.
    if (!cwd && copies.empty()) cwd = std::string(dir);
    CommandContext context{cwd, &copies, workdir};
    // Exec form is taken word for word; shell form goes through the command-line parser.
    auto run = [&](const std::string& instruction) {
        if (auto words = exec_form(instruction)) {
            targets_of_commands(parse_command_words(*words), context, path, instruction, app_dir, in_app, out);
        } else {
            targets_of_commands(parse_command_line(instruction), context, path, instruction, app_dir, in_app, out);
        }
    };
    // When both are exec form, the CMD words are appended to the ENTRYPOINT words and parsed as
    // one command. ENTRYPOINT ["gunicorn"] with CMD ["app:app"] reads as "gunicorn app:app".
    if (entrypoint && cmd) {
        const auto e = exec_form(*entrypoint);
        const auto c = exec_form(*cmd);
        if (e && c) {
            std::vector<std::string> words = *e;
            words.insert(words.end(), c->begin(), c->end());
            std::string shown;
            for (const auto& w : words) shown += (shown.empty() ? "" : " ") + w;
            targets_of_commands(parse_command_words(words), context, path, shown, app_dir, in_app, out);
            return;
        }
    }
    // Otherwise ENTRYPOINT and CMD are searched separately, ENTRYPOINT first.
    if (entrypoint) run(*entrypoint);
    if (cmd) run(*cmd);
}

// ---- compose files ----

struct YamlLine {
    // Leading spaces counted before the text; tabs are not counted.
    std::size_t indent;
    std::string_view text;  // without indentation and trailing comment-free
};

// "#" starts a comment only outside quotes and at the start or after whitespace. Thus `command:
// "echo #1" # run` keeps `command: "echo #1"`, and "a#b" stays whole.
std::string_view strip_yaml_comment(std::string_view s) {
    bool single = false;
    bool dbl = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\'' && !dbl) single = !single;
        if (s[i] == '"' && !single) dbl = !dbl;
        if (s[i] == '#' && !single && !dbl && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t')) {
            return text::trim_ascii(s.substr(0, i));
        }
    }
    return text::trim_ascii(s);
}

// A double-quoted scalar is decoded as a JSON string so that its escapes are resolved; if that
// fails, only the quotes are stripped. A single-quoted scalar turns '' into ', so 'it''s' gives
// it's. Plain text is returned trimmed.
std::string yaml_scalar(std::string_view s) {
    s = text::trim_ascii(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        const auto parsed = json::parse_json(s);
        if (parsed.value && parsed.value->is_string()) return parsed.value->text;
        return std::string(s.substr(1, s.size() - 2));
    }
    if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') {
        std::string out;
        const std::string_view inner = s.substr(1, s.size() - 2);
        for (std::size_t i = 0; i < inner.size(); ++i) {
            out.push_back(inner[i]);
            if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
        }
        return out;
    }
    return std::string(s);
}

// A flow sequence "[a, 'b c', "d"]" as words.
std::vector<std::string> yaml_flow_list(std::string_view s) {
    std::vector<std::string> out;
    s = text::trim_ascii(s);
    if (s.size() < 2) return out;
    s = s.substr(1, s.size() - 2);
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == ',')) ++i;
        if (i >= s.size()) break;
        std::size_t b = i;
        if (s[i] == '"' || s[i] == '\'') {
            const char q = s[i];
            ++i;
            while (i < s.size() && s[i] != q) i += (s[i] == '\\' && q == '"') ? 2 : 1;
            ++i;
        } else {
            while (i < s.size() && s[i] != ',') ++i;
        }
        // min keeps the item inside the text when a quote is never closed.
        out.push_back(yaml_scalar(s.substr(b, std::min(i, s.size()) - b)));
    }
    return out;
}

// The value of a key: a scalar command (possibly a folded block) or a list
// of words. Lines are the service's lines following the key.
struct ComposeCommand {
    // At most one of line and words is set; neither is set when the key has no value.
    std::optional<std::string> line;
    std::optional<std::vector<std::string>> words;
};

// Four shapes are handled: an inline flow list, a block scalar introduced by ">" or "|", an inline
// scalar, or a block sequence of "- word" lines. The block forms read the lines after the key that
// are indented deeper than the key.
ComposeCommand compose_value(std::string_view inline_value, const std::vector<YamlLine>& lines, std::size_t next,
                             std::size_t key_indent) {
    ComposeCommand out;
    inline_value = text::trim_ascii(inline_value);
    if (!inline_value.empty() && inline_value.front() == '[') {
        out.words = yaml_flow_list(inline_value);
        return out;
    }
    if (!inline_value.empty() && (inline_value.front() == '>' || inline_value.front() == '|')) {
        // A folded block joins its lines with spaces, and a literal block joins them with
        // newlines.
        const bool folded = inline_value.front() == '>';
        std::string text;
        for (std::size_t i = next; i < lines.size() && lines[i].indent > key_indent; ++i) {
            if (!text.empty()) text += folded ? " " : "\n";
            text += std::string(lines[i].text);
        }
        out.line = text;
        return out;
    }
    if (!inline_value.empty()) {
        out.line = yaml_scalar(inline_value);
        return out;
    }
    std::vector<std::string> words;
    for (std::size_t i = next; i < lines.size() && lines[i].indent > key_indent; ++i) {
        // The block sequence ends at the first deeper line that is not an item.
        if (!lines[i].text.starts_with('-')) break;
        words.push_back(yaml_scalar(lines[i].text.substr(1)));
    }
    if (!words.empty()) out.words = words;
    return out;
}

void compose_targets(std::string_view text, std::string_view path, std::string_view dir, std::string_view app_dir,
                     bool in_app, const fileset::FileSet& files, std::vector<StartTarget>& out) {
    std::vector<YamlLine> lines;
    std::size_t start = 0;
    while (start < text.size() && lines.size() < kMaxComposeLines) {
        auto eol = text.find('\n', start);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(start, eol - start);
        start = eol + 1;
        std::size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ') ++indent;
        // Blank and comment-only lines are dropped, so they do not end the block they sit in.
        const std::string_view body = strip_yaml_comment(line.substr(indent));
        if (body.empty()) continue;
        lines.push_back(YamlLine{indent, body});
    }
    std::size_t i = 0;
    while (i < lines.size() && !(lines[i].indent == 0 && lines[i].text == "services:")) ++i;
    if (i == lines.size()) return;
    ++i;
    // A "services:" line with nothing indented after it declares no services.
    if (i >= lines.size() || lines[i].indent == 0) return;
    // The first line under "services:" fixes the indentation of service names; any line at or
    // deeper than this belongs to the services block.
    const std::size_t service_indent = lines[i].indent;
    while (i < lines.size() && lines[i].indent >= service_indent) {
        // One service: lines[i] is "name:".
        const std::size_t s = i++;
        (void)s;
        std::optional<std::string> context_dir;
        std::optional<ComposeCommand> command;
        std::optional<ComposeCommand> entrypoint;
        std::optional<std::string> working_dir;
        std::size_t key_indent = 0;
        // The service's first child line fixes the key indentation. Deeper lines are skipped here
        // because compose_value reads them as values.
        for (; i < lines.size() && lines[i].indent > service_indent; ++i) {
            if (key_indent == 0) key_indent = lines[i].indent;
            if (lines[i].indent != key_indent) continue;
            const std::string_view l = lines[i].text;
            const auto colon = l.find(':');
            if (colon == std::string_view::npos) continue;
            const std::string_view key = text::trim_ascii(l.substr(0, colon));
            const std::string_view value = l.substr(colon + 1);
            if (key == "command") {
                command = compose_value(value, lines, i + 1, key_indent);
            } else if (key == "entrypoint") {
                entrypoint = compose_value(value, lines, i + 1, key_indent);
            } else if (key == "working_dir") {
                working_dir = yaml_scalar(value);
            } else if (key == "build") {
                if (!text::trim_ascii(value).empty()) {
                    context_dir = yaml_scalar(value);
                } else {
                    for (std::size_t j = i + 1; j < lines.size() && lines[j].indent > key_indent; ++j) {
                        const std::string_view sub = lines[j].text;
                        if (sub.starts_with("context:")) context_dir = yaml_scalar(sub.substr(8));
                    }
                }
            }
        }
        // Without command or entrypoint the image's own command applies, and that is not read
        // here.
        if (!command && !entrypoint) continue;
        // The service runs in its build context; a Dockerfile there says
        // where its WORKDIR comes from.
        std::optional<std::string> base = std::string(dir);
        if (context_dir) {
            std::string c = *context_dir;
            while (c.starts_with("./")) c.erase(0, 2);
            // The build context is relative to the compose file's directory, and "." is that
            // directory itself.
            base = c == "." ? std::optional<std::string>(std::string(dir))
                            : normalize_repo_dir(repo_path::join(dir, c) + "/x");
        }
        // An empty rule set, so an absolute "cd" inside the command makes the directory unknown.
        std::vector<CopyRule> no_copies;
        CommandContext context{base, &no_copies, working_dir.value_or("")};
        // A relative working_dir is resolved under the build context, while an absolute one leaves
        // the context itself as the directory.
        if (working_dir && base) {
            // The image's WORKDIR mapping is not followed here; a relative
            // working_dir is taken from the context.
            if (!working_dir->empty() && working_dir->front() != '/')
                base = normalize_repo_dir(repo_path::join(*base, *working_dir) + "/x");
            context.cwd = base;
        }
        (void)files;
        // entrypoint and command are searched one after the other, entrypoint first, without being
        // joined into one command.
        for (const auto* value : {&entrypoint, &command}) {
            if (!*value) continue;
            if ((*value)->words) {
                std::string shown;
                for (const auto& w : *(*value)->words) shown += (shown.empty() ? "" : " ") + w;
                targets_of_commands(parse_command_words(*(*value)->words), context, path, shown, app_dir, in_app, out);
            } else if ((*value)->line) {
                targets_of_commands(parse_command_line(*(*value)->line), context, path, *(*value)->line, app_dir,
                                    in_app, out);
            }
        }
    }
}

// ---- task tables ----

// The command of one task value: a string, or a table with "cmd" (string or
// list of words) or "shell".
void task_targets(const toml::TomlValue& value, std::string_view path, std::string_view dir, std::string_view app_dir,
                  std::vector<StartTarget>& out) {
    // Tasks run in the pyproject's directory and always count as declared in the application
    // directory.
    CommandContext context{std::string(dir), nullptr, ""};
    if (value.is_string()) {
        targets_of_commands(parse_command_line(value.text), context, path, value.text, app_dir, true, out);
        return;
    }
    if (!value.is_table()) return;
    // Both "cmd" and "shell" are read when a table has both.
    for (const char* key : {"cmd", "shell"}) {
        const toml::TomlValue* v = value.find(key);
        if (!v) continue;
        if (v->is_string()) {
            targets_of_commands(parse_command_line(v->text), context, path, v->text, app_dir, true, out);
        } else if (v->is_array()) {
            std::vector<std::string> words;
            for (const toml::TomlValue& w : v->array) {
                // Non-string items of a command array are dropped, and the rest are taken as
                // words.
                if (w.is_string()) words.push_back(w.text);
            }
            std::string shown;
            for (const auto& w : words) shown += (shown.empty() ? "" : " ") + w;
            targets_of_commands(parse_command_words(words), context, path, shown, app_dir, true, out);
        }
    }
}

// Script names in the order they are tried: start, serve, prod, the others
// in the given order, dev last.
template <typename T>
std::vector<std::pair<std::string, const T*>> order_scripts(std::vector<std::pair<std::string, const T*>> scripts) {
    // Ranks 0 to 4. "start" sorts first, "dev" last, and unnamed scripts share rank 3.
    auto rank = [](const std::string& name) {
        if (name == "start") return 0;
        if (name == "serve") return 1;
        if (name == "prod") return 2;
        if (name == "dev") return 4;
        return 3;
    };
    // The sort is stable, so scripts of equal rank keep their order from the table.
    std::stable_sort(scripts.begin(), scripts.end(),
                     [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
    return scripts;
}

// Every key except those starting with "_" is a task, and tasks are searched in script order.
void task_table_targets(const toml::TomlValue* table, std::string_view path, std::string_view dir,
                        std::string_view app_dir, std::vector<StartTarget>& out) {
    if (!table || !table->is_table()) return;
    std::vector<std::pair<std::string, const toml::TomlValue*>> tasks;
    for (const toml::TomlEntry& e : table->table) {
        if (!e.key.empty() && e.key[0] != '_') tasks.emplace_back(e.key, &e.value);
    }
    for (const auto& [name, value] : order_scripts(tasks)) task_targets(*value, path, dir, app_dir, out);
}

// Reads "scripts" from package.json; only string values are commands.
void package_json_targets(std::string_view text, std::string_view path, std::string_view dir, std::string_view app_dir,
                          std::vector<StartTarget>& out) {
    const auto parsed = json::parse_json(text);
    if (!parsed.value || !parsed.value->is_object()) return;
    const json::JsonValue* scripts = parsed.value->find("scripts");
    if (!scripts || !scripts->is_object()) return;
    std::vector<std::pair<std::string, const std::string*>> list;
    for (const json::JsonEntry& e : scripts->object) {
        if (e.value.is_string()) list.emplace_back(e.key, &e.value.text);
    }
    for (const auto& [name, command] : order_scripts(list)) {
        // Each script starts afresh in app_dir.
        CommandContext context{std::string(dir), nullptr, ""};
        targets_of_commands(parse_command_line(*command), context, path, *command, app_dir, true, out);
    }
}

// The directories whose start files count for app_dir: itself, then its
// ancestors up to the root.
std::vector<std::string> dirs_upward(std::string_view app_dir) {
    // For example, "a/b" gives "a/b", "a" and "" (the repository root); an empty app_dir gives
    // just "".
    std::vector<std::string> out{std::string(app_dir)};
    std::string d(app_dir);
    while (!d.empty()) {
        const auto slash = d.rfind('/');
        d = slash == std::string::npos ? std::string() : d.substr(0, slash);
        out.push_back(d);
    }
    return out;
}

// Files directly in dir whose name passes the test, in path order.
template <typename Pred>
std::vector<std::string> files_named(const fileset::FileSet& files, std::string_view dir, Pred pred) {
    // files.entries is searched by prefix, which relies on its keys being sorted.
    std::vector<std::string> out;
    const std::string prefix = dir.empty() ? std::string() : std::string(dir) + "/";
    for (auto it = files.entries.lower_bound(prefix); it != files.entries.end() && it->first.starts_with(prefix);) {
        const std::string_view rest = std::string_view(it->first).substr(prefix.size());
        const auto slash = rest.find('/');
        if (slash != std::string_view::npos) {
            // This skips a whole subdirectory at once. '0' follows '/' in ASCII, so for prefix
            // "svc/" and key "svc/app/main.py" the search resumes at "svc/app0", past every
            // "svc/app/..." key.
            it = files.entries.lower_bound(prefix + std::string(rest.substr(0, slash)) + "0");
            continue;
        }
        if (pred(rest)) out.emplace_back(it->first);
        ++it;
    }
    return out;
}

// Matches "Dockerfile", "Dockerfile.prod" and "api.Dockerfile".
bool is_dockerfile_name(std::string_view name) {
    return name.starts_with("Dockerfile") || name.ends_with(".Dockerfile") || name.ends_with(".dockerfile");
}

// Matches "docker-compose.yml", "compose.yaml" and "compose.prod.yaml".
bool is_compose_name(std::string_view name) {
    const bool yaml = name.ends_with(".yml") || name.ends_with(".yaml");
    return yaml && (name.starts_with("docker-compose") || name.starts_with("compose"));
}

}  // namespace

// Normalises the parent of path and returns nullopt when it climbs above the repository root. This
// is why callers append "/x" to get a directory itself.
std::optional<std::string> normalize_repo_dir(std::string_view path) {
    repo_path::Normalised n = repo_path::normalise(repo_path::parent(path));
    if (n.escapes) return std::nullopt;
    return std::move(n.path);
}

// Targets of one command line supplied by the caller, run from base_dir with no copy rules.
std::vector<StartTarget> targets_of_command_line(std::string_view line, std::string_view declaring_file,
                                                 std::string_view base_dir, std::string_view app_dir,
                                                 bool in_application_dir) {
    std::vector<StartTarget> out;
    CommandContext context{std::string(base_dir), nullptr, ""};
    targets_of_commands(parse_command_line(line), context, declaring_file, line, app_dir, in_application_dir, out);
    return out;
}

std::vector<StartTarget> harvest_start_targets(const fileset::FileSet& files, std::string_view app_dir,
                                               const PyprojectTasks& tasks) {
    // "." and "" both mean the repository root.
    if (app_dir == ".") app_dir = "";
    std::vector<StartTarget> out;
    const std::vector<std::string> dirs = dirs_upward(app_dir);
    // Files in ancestors of app_dir are read as well, but only files in app_dir itself get
    // app_dir's import roots added. Unreadable files are skipped.
    auto each_file = [&](auto pred, auto read) {
        for (const std::string& dir : dirs) {
            for (const std::string& path : files_named(files, dir, pred)) {
                const auto text = files.read_text(path);
                if (text) read(*text, path, dir, dir == app_dir);
            }
        }
    };
    // The order of reading is Procfiles, Dockerfiles, then compose files; each is read across all
    // directories before the next kind starts.
    each_file([](std::string_view n) { return n == "Procfile"; },
              [&](const std::string& text, const std::string& path, const std::string& dir, bool in_app) {
                  procfile_targets(text, path, dir, app_dir, in_app, out);
              });
    each_file(is_dockerfile_name, [&](const std::string& text, const std::string& path, const std::string& dir,
                                      bool in_app) { dockerfile_targets(text, path, dir, app_dir, in_app, out); });
    each_file(is_compose_name, [&](const std::string& text, const std::string& path, const std::string& dir,
                                   bool in_app) { compose_targets(text, path, dir, app_dir, in_app, files, out); });
    // Task tables come from app_dir's pyproject and are read in this order: pdm scripts, taskipy
    // tasks, then poe tasks.
    const std::string pyproject = repo_path::join(app_dir, "pyproject.toml");
    if (tasks.pdm && tasks.pdm->is_table())
        task_table_targets(tasks.pdm->find("scripts"), pyproject, app_dir, app_dir, out);
    if (tasks.taskipy && tasks.taskipy->is_table()) {
        task_table_targets(tasks.taskipy->find("tasks"), pyproject, app_dir, app_dir, out);
    }
    if (tasks.poe && tasks.poe->is_table())
        task_table_targets(tasks.poe->find("tasks"), pyproject, app_dir, app_dir, out);
    const std::string package_json = repo_path::join(app_dir, "package.json");
    // package.json is read only from app_dir itself, not from its ancestors.
    if (files.contains(package_json)) {
        if (const auto text = files.read_text(package_json))
            package_json_targets(*text, package_json, app_dir, app_dir, out);
    }
    return out;
}

// Scans Python source text for `uvicorn.run("module:attr")` calls whose first argument is a plain
// string literal, possibly passed as app=. The module's own directory becomes the import root.
std::vector<StartTarget> uvicorn_run_targets(std::string_view text, std::string_view module_path,
                                             std::string_view app_dir) {
    std::vector<StartTarget> out;
    if (app_dir == ".") app_dir = "";
    const std::string dir = dir_of(module_path);
    std::size_t at = 0;
    while ((at = text.find("uvicorn.run(", at)) != std::string_view::npos && out.size() < kMaxTargetsPerSource) {
        // 12 is the length of "uvicorn.run(", so at now points just past the parenthesis.
        at += 12;
        std::size_t i = at;
        auto skip_space = [&] {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t')) ++i;
        };
        skip_space();
        // Accepts app="..." and app = "...": i moves past "app", then past spaces and the "=".
        if (text.substr(i, 4) == "app=" || text.substr(i, 4) == "app ") {
            i += 3;
            skip_space();
            if (i < text.size() && text[i] == '=') ++i;
            skip_space();
        }
        // A first argument that is no string literal, such as the app object itself, names no
        // import path.
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) continue;
        const char quote = text[i];
        const auto close = text.find(quote, i + 1);
        // With no closing quote anywhere, nothing later can be read, so the scan stops.
        if (close == std::string_view::npos) break;
        const std::string_view literal = text.substr(i + 1, close - i - 1);
        // Escapes, line breaks, "{" or "$" mean the literal is not the plain text the server would
        // see.
        if (literal.find_first_of("\\\n{$") != std::string_view::npos) continue;
        const auto parsed = parse_target(literal, "");
        // A call form "module:create()" is not accepted as a string target here.
        if (!parsed || parsed->call) continue;
        // The call's arguments, up to the closing parenthesis of the line's
        // call, may ask for a factory.
        const auto end = text.find(')', close);
        // rest runs from the closing quote to the first ")" after it, or covers 200 characters
        // when there is none; substr stops at the end of the text.
        const std::string_view rest = text.substr(close, end == std::string_view::npos ? 200 : end - close);
        StartTarget t;
        t.server = "uvicorn";
        t.module = parsed->module;
        t.attribute = parsed->attribute;
        t.factory = rest.find("factory=True") != std::string_view::npos ||
                    rest.find("factory = True") != std::string_view::npos;
        t.import_roots.push_back(dir);
        t.declaring_file = std::string(module_path);
        t.command = "uvicorn.run(\"" + std::string(literal) + "\")";
        // A module calling uvicorn.run is always treated as part of the application directory.
        add_app_roots(t, app_dir, true);
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace zorvan::commands
