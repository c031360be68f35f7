#pragma once

// What each command of the tool takes, declared once with the command: the
// parser, the help (and through it the manual page) and the bash completion
// all read these declarations, and nothing lists a command's arguments or
// options anywhere else.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr const char* kProgram = "lumigrove-cli";

// A mistake in how the tool was called: told with the command's synopsis,
// exit status 64.
struct UsageError
{
    std::string message;
};

// What a word of the command line may be, for completing it.
enum class Completion {
    nothing,  // free text or a number
    file,     // any file
    folder,   // a folder
    document, // a Lumigrove document (*.lgf), or a folder on the way to one
    choice,   // one of the words of the argument's name, parted by '|' ("up|down")
};

struct ArgumentDecl
{
    std::string name; // "FILE", "up|down"
    Completion completes;
    bool repeats = false; // one or more ("IMAGE...")
    bool optional = false; // may be left out (repeating: none or more, "[INDEX...]")
};

struct OptionDecl
{
    std::string name;        // "--size"
    std::string valueName;   // "N"; empty when the option takes no value
    std::string description; // for the help; the help wraps it
    Completion value = Completion::nothing;
    std::string alias = {};  // another spelling, shown after the name ("-h")
    // Given, the command takes these after its first argument instead of
    // its own others: a second form of the command ("caption FILE
    // --from-metadata [INDEX...]" beside "caption FILE INDEX TEXT").
    std::vector<ArgumentDecl> arguments = {};

    bool TakesValue() const { return !valueName.empty(); }
};

// Options that the help shows under one heading, with text after them.
struct OptionGroup
{
    std::string heading;  // "Options"
    std::string synopsis; // "FIELD OPTIONS": the synopsis names the group, not each option; empty: each
    std::vector<OptionDecl> options;
    std::string notes = {}; // after the list, each line ending in '\n'
};

// How two options of one command go together.
struct OptionRule
{
    enum class Kind {
        needs,    // option is given only with other
        excludes, // option and other are never given together
    };
    Kind kind;
    std::string option, other;
};

class CArgs;

struct Command
{
    std::string name;
    std::vector<ArgumentDecl> arguments;
    std::vector<OptionGroup> groups;
    std::vector<OptionRule> rules;
    std::string help; // what the command does, each line ending in '\n'
    int (*run)(const CArgs& args);

    // Every option, group by group.
    std::vector<const OptionDecl*> Options() const;
    const OptionDecl* FindOption(std::string_view name) const;
};

// A command's arguments as parsed: the options given (a value option given
// twice counts as last given) and the other arguments in order.
class CArgs
{
public:
    const std::string& operator[](std::size_t i) const { return m_positional[i]; }
    std::size_t Count() const { return m_positional.size(); }
    bool Has(std::string_view option) const;
    std::optional<std::string> Value(std::string_view option) const;

private:
    friend CArgs ParseArgs(const Command& command, const std::vector<std::string>& args);
    std::vector<std::pair<std::string, std::string>> m_given;
    std::vector<std::string> m_positional;
};

// The one reading of a command's arguments, from what it declares; a
// UsageError names what does not fit.
CArgs ParseArgs(const Command& command, const std::vector<std::string>& args);

// The options of the tool itself, before any command: --help (which every
// command takes too) and --version.
const std::vector<OptionDecl>& ToolOptions();
inline constexpr std::string_view kHelpOption = "--help";
inline constexpr std::string_view kHelpAlias = "-h";

// Every command, in the order the help lists them.
const std::vector<Command>& Commands();
const Command* FindCommand(std::string_view name);

// "new FILE [--force] [--site DIR] [FIELD OPTIONS]"
std::string Synopsis(const Command& command);
// A group as the help shows it: its heading, a line or more per option,
// then its notes.
void PrintGroup(const OptionGroup& group, std::ostream& out);
void PrintCommandHelp(const Command& command, std::ostream& out);
