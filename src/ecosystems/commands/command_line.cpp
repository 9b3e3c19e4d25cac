/*
 * Turns a shell command line, or a list of words that are already split, into simple commands.
 * Each command's program is the one that actually runs once assignments, wrappers such as "uv run"
 * or npx, user switchers, "python -m" and "sh -c" are looked through. Parser::parse splits text
 * into words shell fashion, drops redirections and comments, cuts at separators, and hands each
 * word list to Parser::add. Parser::add unwraps the list and appends one SimpleCommand to the
 * shared output vector; a shell's -c script is parsed again by a nested Parser that appends to
 * that same vector. split_arguments and its two lookups then read the options and positionals of
 * one resulting command.
 */
#include "ecosystems/commands/command_line.hpp"

#include <algorithm>
#include <array>

namespace zorvan::commands {
namespace {

// A wrapper runs the program named after it: "uv run uvicorn ..." runs
// uvicorn. subcommand, when given, must follow the wrapper's program (options
// may come between); the options listed take a value.
struct Wrapper {
    // Compared with the base name of the word, so a full path to the wrapper matches too.
    std::string_view program;
    // When not empty, this word must follow the program and its options, or the entry does not
    // apply.
    std::string_view subcommand;
    // Option names that consume the next word. A lone "*" entry means every option does.
    std::span<const std::string_view> options_with_value;
};

// A one-entry table holding an empty name. skip_options consults a table only for words of two or
// more characters starting with '-', so for these wrappers every option stands alone.
constexpr std::string_view kNoValues[] = {""};
// For "uv run --with httpx uvicorn app:app", --with skips httpx, and uvicorn becomes the program.
constexpr std::string_view kUvValues[] = {
    "--with",      "--with-requirements", "--env-file",   "--python",    "-p",        "--package", "--extra",
    "--group",     "--only-group",        "--no-group",   "--directory", "--project", "--index",   "--default-index",
    "--index-url", "--extra-index-url",   "--find-links", "-f",          "--from",    "--module",  "-m",
    "--cache-dir", "--config-file",       "--color"};
// A listed option written as "--name=value" is one word and skips nothing more.
constexpr std::string_view kPoetryValues[] = {"--directory", "-C", "--project", "-P"};
constexpr std::string_view kPdmValues[] = {"--project", "-p", "--venv", "--site-packages", "--env-file"};
constexpr std::string_view kHatchValues[] = {"--env", "-e"};
constexpr std::string_view kNpxValues[] = {"--package", "-p", "--call", "-c"};
constexpr std::string_view kPnpmValues[] = {"--filter", "-F", "--dir", "-C", "--workspace-root"};
constexpr std::string_view kDotenvValues[] = {"-f", "--file", "-e", "--override"};
constexpr std::string_view kDopplerValues[] = {"--project", "-p", "--config", "-c", "--token", "-t"};
// env's NAME=value words need no entry here. They are not options, so unwrapping stops at them,
// and the next round of add skips them as assignments.
constexpr std::string_view kEnvValues[] = {"-u", "--unset", "-C", "--chdir", "-S", "--split-string"};
constexpr std::string_view kSudoValues[] = {"-u", "--user", "-g", "--group", "-C", "-D", "--chdir"};
constexpr std::string_view kExecValues[] = {"-a"};
// Every option of opentelemetry-instrument takes a value.
constexpr std::string_view kAnyValue[] = {"*"};

// Entries are tried in order. When an entry's subcommand does not follow, the search goes on,
// which is how "pnpm dlx" reaches the second pnpm entry. An entry without a subcommand takes the
// first non-option word after its options, so "npx -p pkg tool" gives tool.
constexpr Wrapper kWrappers[] = {
    {"exec", "", kExecValues},        {"nohup", "", kNoValues},
    {"time", "", kNoValues},          {"command", "", kNoValues},
    {"env", "", kEnvValues},          {"sudo", "", kSudoValues},
    {"tini", "", kNoValues},          {"dumb-init", "", kNoValues},
    {"ddtrace-run", "", kNoValues},   {"opentelemetry-instrument", "", kAnyValue},
    {"uv", "run", kUvValues},         {"uvx", "", kUvValues},
    {"poetry", "run", kPoetryValues}, {"pdm", "run", kPdmValues},
    {"pipenv", "run", kNoValues},     {"hatch", "run", kHatchValues},
    {"rye", "run", kNoValues},        {"pipx", "run", kNoValues},
    {"dotenv", "run", kDotenvValues}, {"doppler", "run", kDopplerValues},
    {"infisical", "run", kNoValues},  {"newrelic-admin", "run-program", kNoValues},
    {"npx", "", kNpxValues},          {"bunx", "", kNoValues},
    {"pnpx", "", kNoValues},          {"pnpm", "exec", kPnpmValues},
    {"pnpm", "dlx", kPnpmValues},     {"npm", "exec", kNpxValues},
    {"yarn", "exec", kNoValues},      {"bun", "x", kNoValues},
};

// User switchers name the user first: "gosu app uvicorn ...".
constexpr std::string_view kUserSwitchers[] = {"gosu", "su-exec"};
// Shells whose -c script is parsed for the commands it runs.
constexpr std::string_view kShells[] = {"sh", "bash", "dash", "zsh", "ash"};
// Interpreter options that take the next word, so "python -X dev -m app" still finds -m.
constexpr std::string_view kPythonValueOptions[] = {"-X", "-W", "--check-hash-based-pycs"};

// Bounds the rounds of unwrapping for one command.
constexpr std::size_t kMaxUnwraps = 16;
// Bounds nested "sh -c" scripts; deeper scripts are not parsed.
constexpr std::size_t kMaxShellDepth = 4;
// Commands beyond this count in one result are dropped.
constexpr std::size_t kMaxCommands = 256;

// Matches the name exactly, so "--port=1" is not matched by "--port"; callers check for '=' first.
bool takes_value(std::span<const std::string_view> table, std::string_view name) {
    if (!table.empty() && table.front() == "*") return true;
    return std::find(table.begin(), table.end(), name) != table.end();
}

// "/usr/local/bin/uvicorn" compares as "uvicorn"; a name without a slash comes back whole.
std::string_view base_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_identifier_start(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_identifier_char(char c) { return is_identifier_start(c) || (c >= '0' && c <= '9'); }

// "NAME=value" before the program.
bool is_assignment(std::string_view word) {
    // Needs a non-empty identifier before the first '='. "PORT=8000" and "A_1=x" count; "=x",
    // "1A=x" and "--port=8000" do not.
    const auto eq = word.find('=');
    if (eq == std::string_view::npos || eq == 0 || !is_identifier_start(word[0])) return false;
    return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(eq), is_identifier_char);
}

// "python", "python3", "python3.12", "pypy3".
bool is_python(std::string_view program) {
    // The stem may be followed only by digits and dots, possibly none. "python3.12" and "pypy3"
    // match; "pythonw" and "python-config" do not.
    for (std::string_view stem : {std::string_view("python"), std::string_view("pypy")}) {
        if (program.substr(0, stem.size()) != stem) continue;
        const std::string_view rest = program.substr(stem.size());
        if (std::all_of(rest.begin(), rest.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) {
            return true;
        }
    }
    return false;
}

bool is_python_value_option(std::string_view word) {
    return std::find(std::begin(kPythonValueOptions), std::end(kPythonValueOptions), word) !=
           std::end(kPythonValueOptions);
}

// Skips options starting at i: a word "--" ends them (and is skipped), a
// listed option without "=" also skips its value.
std::size_t skip_options(const std::vector<Word>& words, std::size_t i, std::span<const std::string_view> table) {
    // Returns the index of the first word that is not an option, or the end. A lone "-" has under
    // two characters and so counts as a word.
    while (i < words.size()) {
        const std::string_view w = words[i].text;
        if (w == "--") return i + 1;
        if (w.size() < 2 || w[0] != '-') return i;
        ++i;
        if (w.find('=') == std::string_view::npos && takes_value(table, w)) ++i;
    }
    return i;
}

// Holds a reference to the caller's vector, so nested parsers for "sh -c" scripts append their
// commands in place, in the order met. depth counts those nestings.
struct Parser {
    std::vector<SimpleCommand>& out;
    std::size_t depth = 0;

    void add(std::vector<Word> words);
    void parse(std::string_view line);
};

// Strips assignments and wrappers from the words of one simple command.
void Parser::add(std::vector<Word> words) {
    std::size_t i = 0;
    // Each round removes one layer: leading assignments, then a wrapper, a user switcher, "python
    // -m" or "sh -c". The first word that is none of these ends the loop and becomes the program.
    for (std::size_t round = 0; round < kMaxUnwraps; ++round) {
        while (i < words.size() && is_assignment(words[i].text)) ++i;
        if (i >= words.size()) return;
        const std::string_view program = base_name(words[i].text);
        bool unwrapped = false;
        for (const Wrapper& wrapper : kWrappers) {
            if (program != wrapper.program) continue;
            std::size_t j = i + 1;
            if (!wrapper.subcommand.empty()) {
                j = skip_options(words, j, wrapper.options_with_value);
                // A mismatch moves on to the next entry rather than failing, so "poetry install"
                // keeps poetry as its program.
                if (j >= words.size() || words[j].text != wrapper.subcommand) continue;
                ++j;
            }
            // Trace for "uv run --with httpx uvicorn": j starts at run, which matches the
            // subcommand. Then --with and httpx are skipped, leaving i on uvicorn for the next
            // round.
            i = skip_options(words, j, wrapper.options_with_value);
            unwrapped = true;
            break;
        }
        if (unwrapped) continue;
        // The user name follows the switcher, so both words are skipped. If the words run out, the
        // next round returns without a command.
        if (std::find(std::begin(kUserSwitchers), std::end(kUserSwitchers), program) != std::end(kUserSwitchers)) {
            i += 2;
            continue;
        }
        if (is_python(program)) {
            // "python [options] -m module args": the module is the program.
            std::size_t j = i + 1;
            // Steps over interpreter flags until -m, -c or a plain word.
            while (j < words.size() && words[j].text.size() >= 2 && words[j].text[0] == '-' && words[j].text != "-m" &&
                   words[j].text != "-c") {
                j += is_python_value_option(words[j].text) ? 2 : 1;
            }
            // Needs a word after -m. "python -u -m uvicorn main:app" gives program "uvicorn" with
            // main:app as its argument. The dotted name is kept whole, not reduced by base_name,
            // and is not unwrapped further. Without -m, including "python -c", the interpreter
            // stays the program.
            if (j + 1 < words.size() && words[j].text == "-m") {
                i = j + 1;  // the module's dotted name stands as the program
                SimpleCommand command{std::move(words[i].text), {}};
                command.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
                if (out.size() < kMaxCommands) out.push_back(std::move(command));
                return;
            }
        }
        if (std::find(std::begin(kShells), std::end(kShells), program) != std::end(kShells)) {
            // "sh -c 'script'" (also "-ec", "-lc"): the script's commands.
            for (std::size_t j = i + 1; j + 1 < words.size(); ++j) {
                const std::string_view w = words[j].text;
                // Only short option clusters are read. A long option or a plain word such as a
                // script file ends the search, and the loop bound ensures a script word follows.
                if (w.size() < 2 || w[0] != '-' || w[1] == '-') break;
                // Any cluster containing c, as in -ec or -lc, takes the next word as the script.
                // Beyond the depth limit the script is dropped, and either way the shell itself is
                // not reported.
                if (w.find('c') != std::string_view::npos) {
                    if (depth < kMaxShellDepth) {
                        Parser inner{out, depth + 1};
                        inner.parse(words[j + 1].text);
                    }
                    return;
                }
            }
        }
        // Reached when the current word is none of the unwrapped forms. Leaving after the last
        // round also reports the word i then names.
        break;
    }
    if (i >= words.size()) return;
    // The program is reduced to its base name, and all words after it become the arguments.
    SimpleCommand command{std::string(base_name(words[i].text)), {}};
    command.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    if (out.size() < kMaxCommands) out.push_back(std::move(command));
}

// Splits a line into words and simple commands, shell fashion.
void Parser::parse(std::string_view line) {
    // Cut before any splitting, so a word or quote straddling the limit ends there.
    if (line.size() > kMaxCommandLineBytes) line = line.substr(0, kMaxCommandLineBytes);
    std::vector<Word> words;
    Word word;
    bool in_word = false;    // a word has started (quotes make an empty word)
    bool skip_next = false;  // the next word is a redirection's target
    // A word marked as a redirection's target is discarded instead of kept, so "cmd > log arg"
    // keeps arg but drops log.
    auto end_word = [&] {
        if (!in_word) return;
        if (skip_next) {
            skip_next = false;
        } else {
            words.push_back(std::move(word));
        }
        word = Word{};
        in_word = false;
    };
    // Clearing skip_next keeps a redirection without a target from swallowing the next command's
    // first word.
    auto end_command = [&] {
        end_word();
        skip_next = false;
        if (!words.empty()) add(std::move(words));
        words.clear();
    };
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        const char c = line[i];
        if (c == '\\') {
            if (i + 1 < n && line[i + 1] == '\n') {  // line continuation
                i += 2;
                continue;
            }
            // Any other escaped character is taken literally; a backslash at the very end is
            // dropped.
            if (i + 1 < n) {
                word.text.push_back(line[i + 1]);
                in_word = true;
                i += 2;
                continue;
            }
            ++i;
            continue;
        }
        if (c == '\'') {
            // Single quotes copy everything up to the next quote with no escapes and never mark
            // expansion. An unclosed quote runs to the end of the line.
            const auto close = line.find('\'', i + 1);
            const std::size_t stop = close == std::string_view::npos ? n : close;
            word.text.append(line.substr(i + 1, stop - i - 1));
            in_word = true;
            i = stop + 1;
            continue;
        }
        // A backslash escapes only ", \, $ and `; other backslashes stay in the text. An empty
        // pair "" still makes a word because in_word is set.
        if (c == '"') {
            ++i;
            in_word = true;
            while (i < n && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < n &&
                    (line[i + 1] == '"' || line[i + 1] == '\\' || line[i + 1] == '$' || line[i + 1] == '`')) {
                    word.text.push_back(line[i + 1]);
                    i += 2;
                    continue;
                }
                if (line[i] == '$' || line[i] == '`') word.expands = true;
                word.text.push_back(line[i]);
                ++i;
            }
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            end_word();
            ++i;
            continue;
        }
        // Only a '#' that starts a word opens a comment, so "a#b" stays one word. The newline is
        // left to end the command.
        if (c == '#' && !in_word) {  // a comment runs to the line's end
            const auto eol = line.find('\n', i);
            i = eol == std::string_view::npos ? n : eol;
            continue;
        }
        if (c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')') {
            // "&>file" sends both streams to a file, and that target word is dropped.
            if (c == '&' && i + 1 < n && line[i + 1] == '>') {  // "&>file"
                end_word();
                skip_next = true;
                i += 2;
                continue;
            }
            end_command();
            ++i;
            // A doubled & or | is read as one operator. Empty commands are dropped anyway by the
            // words.empty() check.
            if (i < n && (line[i] == '&' || line[i] == '|') && line[i] == c) ++i;
            continue;
        }
        if (c == '>' || c == '<') {
            // A redirection: "2>&1", ">> log", "<file". A word of digits
            // before it is the descriptor, not an argument.
            if (in_word && !word.text.empty() &&
                std::all_of(word.text.begin(), word.text.end(), [](char d) { return d >= '0' && d <= '9'; })) {
                word = Word{};
                in_word = false;
            }
            end_word();
            ++i;
            // A doubled operator such as >> or << counts as one.
            if (i < n && (line[i] == '>' || line[i] == '<')) ++i;
            // A duplication such as ">&1" or "<&-" names a descriptor, not a file, so no following
            // word is skipped.
            if (i < n && line[i] == '&') {
                ++i;
                while (i < n && line[i] >= '0' && line[i] <= '9') ++i;
                if (i < n && line[i] == '-') ++i;
                continue;
            }
            skip_next = true;
            continue;
        }
        // Unquoted $ or ` marks the word as expanding too.
        if (c == '$' || c == '`') word.expands = true;
        word.text.push_back(c);
        in_word = true;
        ++i;
    }
    // Flushes the last command, which needs no trailing separator.
    end_command();
}

}  // namespace

std::vector<SimpleCommand> parse_command_line(std::string_view line) {
    std::vector<SimpleCommand> out;
    Parser parser{out};
    parser.parse(line);
    return out;
}

// The words are already split, so no quoting, comment, redirection or separator is interpreted,
// and none is marked as expanding. Only the unwrapping applies, and an empty list yields no
// command.
std::vector<SimpleCommand> parse_command_words(std::span<const std::string> words) {
    std::vector<SimpleCommand> out;
    std::vector<Word> list;
    for (const std::string& w : words) list.push_back(Word{w, false});
    if (list.empty()) return out;
    Parser parser{out};
    parser.add(std::move(list));
    return out;
}

SplitArguments split_arguments(const SimpleCommand& command, std::span<const std::string_view> options_with_value) {
    SplitArguments out;
    const auto& words = command.arguments;
    bool options_done = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view w = words[i].text;
        // After "--", every word is a positional; a word under two characters or not starting with
        // '-' is a positional too.
        if (options_done || w.size() < 2 || w[0] != '-') {
            out.positionals.push_back(words[i]);
            continue;
        }
        if (w == "--") {
            options_done = true;
            continue;
        }
        const auto eq = w.find('=');
        // A long option with '=' splits at the first '=', whether or not it is listed.
        if (w[1] == '-' && eq != std::string_view::npos) {
            out.options.push_back(OptionValue{std::string(w.substr(0, eq)), std::string(w.substr(eq + 1))});
            continue;
        }
        // A listed option takes the next word as its value; when it is last, it has none.
        if (takes_value(options_with_value, w)) {
            OptionValue option{std::string(w), std::nullopt};
            if (i + 1 < words.size()) option.value = words[++i].text;
            out.options.push_back(std::move(option));
            continue;
        }
        // "-p3000" becomes "-p" with value "3000" when "-p" is listed.
        if (w[1] != '-' && w.size() > 2 && takes_value(options_with_value, w.substr(0, 2))) {
            out.options.push_back(OptionValue{std::string(w.substr(0, 2)), std::string(w.substr(2))});
            continue;
        }
        // Anything else is a flag without a value.
        out.options.push_back(OptionValue{std::string(w), std::nullopt});
    }
    return out;
}

// The last occurrence that has a value wins, so "--port 1 --port 2" gives "2". Occurrences without
// a value are passed over.
std::optional<std::string> option_value(const SplitArguments& split, std::string_view name) {
    std::optional<std::string> out;
    for (const OptionValue& o : split.options) {
        if (o.name == name && o.value) out = o.value;
    }
    return out;
}

// Counts any occurrence of the exact name, with or without a value. "--port=8000" matches "--port"
// because splitting already separated the name.
bool has_option(const SplitArguments& split, std::string_view name) {
    return std::any_of(split.options.begin(), split.options.end(),
                       [&](const OptionValue& o) { return o.name == name; });
}

}  // namespace zorvan::commands
