// Reading shell command lines without running them: the start commands and
// scripts that projects write into Procfiles, Dockerfiles, compose files,
// task-runner tables and package.json scripts. A line is split into simple
// commands at "&&", "||", ";", "|", "&" and line ends; each simple command
// loses its environment assignments ("A=b") and the wrappers that only run
// another program ("exec", "uv run", "poetry run", "python -m", "npx",
// "dotenv run --", ...), so what remains is the program that does the work
// and its arguments. Quotes and backslashes are honoured; nothing is
// expanded: a word that would expand ("$VAR", "`cmd`") is marked.
//
// Which options of a program take a value is the program's business, so the
// option split is a separate step with the caller's table of such options.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::commands {

struct Word {
    std::string text;      // the word with quotes and escapes removed
    bool expands = false;  // holds an unquoted or double-quoted "$" or a backtick
    bool operator==(const Word&) const = default;
};

struct SimpleCommand {
    std::string program;          // file name of the program ("uvicorn" for ".venv/bin/uvicorn")
    std::vector<Word> arguments;  // every word after the program, options included
    bool operator==(const SimpleCommand&) const = default;
};

// Every simple command of a command line, in order, wrappers removed. A
// command reduced to nothing (only assignments, an empty segment) is left
// out; "sh -c '...'" and "bash -c '...'" contribute the commands of their
// script. A line longer than kMaxCommandLineBytes is read up to that length.
std::vector<SimpleCommand> parse_command_line(std::string_view line);

// The same for a command already split into words (a Dockerfile's exec form
// ["uvicorn", "main:app"]); the words are taken literally.
std::vector<SimpleCommand> parse_command_words(std::span<const std::string> words);

inline constexpr std::size_t kMaxCommandLineBytes = 65536;

struct OptionValue {
    std::string name;                  // "--port", "-b"
    std::optional<std::string> value;  // from "--opt=value", "-bVALUE" or the next word
    bool operator==(const OptionValue&) const = default;
};

struct SplitArguments {
    std::vector<Word> positionals;     // the words that are no option and no option's value
    std::vector<OptionValue> options;  // in order
    bool operator==(const SplitArguments&) const = default;
};

// Separates options from positional arguments. options_with_value lists the
// option names that take the next word as their value ("--port", "-b"); any
// other word beginning with "-" is a flag. "--opt=value" carries its value;
// a short option in the table written with its value ("-w4") too. After
// "--" every word is positional.
SplitArguments split_arguments(const SimpleCommand& command, std::span<const std::string_view> options_with_value);

// The value of the last option named name, if any.
std::optional<std::string> option_value(const SplitArguments& split, std::string_view name);
bool has_option(const SplitArguments& split, std::string_view name);

}  // namespace zorvan::commands
