/*
 * Checks that shell command lines and exec-form word lists are reduced to the simple commands that
 * do the work. Each parsed SimpleCommand is rendered back to a string, so expected results can be
 * written as plain text. The parameterized cases cover operators, environment prefixes, launcher
 * wrappers, nested sh -c, quoting, redirections, line continuations and comments. Further tests
 * check option splitting through split_arguments, option_value and has_option, and that
 * pathological input yields a bounded number of commands.
 */
#include "ecosystems/commands/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvan::commands {
namespace {

// A simple command written as its program and argument words joined by
// single spaces, an expanding word marked with a leading "~".
std::string render(const SimpleCommand& c) {
    std::string out = c.program;
    for (const Word& w : c.arguments) out += " " + std::string(w.expands ? "~" : "") + w.text;
    return out;
}

// Renders every command in order, so a test compares the whole sequence, including how many
// commands a line was split into.
std::vector<std::string> render_all(const std::vector<SimpleCommand>& commands) {
    std::vector<std::string> out;
    for (const auto& c : commands) out.push_back(render(c));
    return out;
}

// One parameter: a raw line and the rendered commands expected from it, in order; an empty list
// means nothing worth running was found.
struct LineCase {
    const char* line;
    std::vector<std::string> commands;
};

class CommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, YieldsTheProgramsThatDoTheWork) {
    // The line is streamed on failure so the failing case is named in the output.
    EXPECT_EQ(render_all(parse_command_line(GetParam().line)), GetParam().commands) << GetParam().line;
}

// Wrappers such as exec, uv run, poetry run, python -m, opentelemetry-instrument, dotenv run --,
// npx, pnpm exec, gosu and env are expected to be peeled off along with their own options.
// Directory prefixes on programs are dropped and quotes removed. Only bare or double-quoted $
// words are marked as expanding; single-quoted ones are not. Redirections, a trailing &, comments
// and backslash-newlines vanish, and a line of only assignments yields no command.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        LineCase{"uvicorn main:app --host 0.0.0.0", {"uvicorn main:app --host 0.0.0.0"}},
        LineCase{"cd src && uvicorn main:app || echo failed; ls | wc -l",
                 {"cd src", "uvicorn main:app", "echo failed", "ls", "wc -l"}},
        LineCase{"PORT=80 A_B=1 exec uvicorn app.main:app", {"uvicorn app.main:app"}},
        LineCase{"uv run --env-file .env uvicorn main:app", {"uvicorn main:app"}},
        LineCase{"poetry run gunicorn -k uvicorn.workers.UvicornWorker x:app",
                 {"gunicorn -k uvicorn.workers.UvicornWorker x:app"}},
        LineCase{"pdm run python -m uvicorn main:app --reload", {"uvicorn main:app --reload"}},
        LineCase{"pipenv run python3.12 -u -m hypercorn pkg:app", {"hypercorn pkg:app"}},
        LineCase{"opentelemetry-instrument --traces_exporter console --service_name api uvicorn a:app",
                 {"uvicorn a:app"}},
        LineCase{"dotenv -f .env run -- granian --interface asgi main:app", {"granian --interface asgi main:app"}},
        LineCase{"npx vite build", {"vite build"}}, LineCase{"pnpm --filter web exec next start", {"next start"}},
        LineCase{"./node_modules/.bin/tsc -p . && /usr/local/bin/uvicorn m:app", {"tsc -p .", "uvicorn m:app"}},
        LineCase{"sh -c 'cd /srv && uvicorn \"api.main:app\"'", {"cd /srv", "uvicorn api.main:app"}},
        LineCase{"uvicorn $APP_MODULE --port \"${PORT}\"", {"uvicorn ~$APP_MODULE --port ~${PORT}"}},
        LineCase{"uvicorn '$LITERAL' 2>&1 > out.log", {"uvicorn $LITERAL"}},
        LineCase{"gunicorn \\\n  -w 4 \\\n  wsgi:app # served", {"gunicorn -w 4 wsgi:app"}},
        LineCase{"python manage.py runserver", {"python manage.py runserver"}},
        LineCase{"gosu app env -u HOME LOG=1 uvicorn a:b &", {"uvicorn a:b"}}, LineCase{"FOO=1", {}},
        LineCase{"", {}}));

// In exec form each word is taken as given: "$NOT_EXPANDED" stays unmarked and "a b" stays one
// argument. A /bin/sh -c word is still parsed as a shell line and split at &&.
TEST(CommandWords, ExecFormIsTakenLiterally) {
    const std::vector<std::string> words{"uv", "run", "uvicorn", "$NOT_EXPANDED", "a b"};
    EXPECT_EQ(render_all(parse_command_words(words)), std::vector<std::string>{"uvicorn $NOT_EXPANDED a b"});
    const std::vector<std::string> shell{"/bin/sh", "-c", "alembic upgrade head && uvicorn app:app"};
    EXPECT_EQ(render_all(parse_command_words(shell)),
              (std::vector<std::string>{"alembic upgrade head", "uvicorn app:app"}));
}

TEST(SplitArguments, SkipsOptionValuesInEveryForm) {
    constexpr std::string_view kValues[] = {"-b", "--bind", "-k", "-w", "--workers", "--chdir"};
    const auto commands = parse_command_line(
        "gunicorn -b 0.0.0.0:80 -w4 --workers=2 -k uvicorn.workers.UvicornWorker "
        "--preload --chdir src 'pkg.main:create()' -- -odd");
    ASSERT_EQ(commands.size(), 1u);
    const SplitArguments split = split_arguments(commands[0], kValues);
    // Only two positionals remain: the quoted app spec, and -odd, which counts as positional
    // because it follows the -- terminator.
    ASSERT_EQ(split.positionals.size(), 2u);
    EXPECT_EQ(split.positionals[0].text, "pkg.main:create()");
    EXPECT_EQ(split.positionals[1].text, "-odd");
    EXPECT_EQ(option_value(split, "-w"), "4");
    EXPECT_EQ(option_value(split, "--workers"), "2");
    EXPECT_EQ(option_value(split, "--chdir"), "src");
    EXPECT_EQ(option_value(split, "-k"), "uvicorn.workers.UvicornWorker");
    EXPECT_TRUE(has_option(split, "--preload"));
    // A flag is present but carries no value, so option_value yields nothing for it.
    EXPECT_FALSE(option_value(split, "--preload"));
}

// Twelve nested sh -c levels, 200000 separators, and a long word followed by an unterminated quote
// must each end with at most one command. A thousand tiny commands must be capped at 256.
TEST(CommandLine, HostileInputStaysBounded) {
    std::string nested = "uvicorn a:b";
    for (int i = 0; i < 12; ++i) nested = "sh -c '" + nested + "'";
    EXPECT_LE(parse_command_line(nested).size(), 1u);
    EXPECT_LE(parse_command_line(std::string(200000, ';') + "x").size(), 1u);
    EXPECT_LE(parse_command_line(std::string(100000, 'a') + " \"unterminated").size(), 1u);
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "a;";
    EXPECT_LE(parse_command_line(many).size(), 256u);
}

}  // namespace
}  // namespace zorvan::commands
