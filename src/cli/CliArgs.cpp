#include "cli/CliArgs.h"

#include <algorithm>
#include <sstream>

namespace {

constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

// The help's two columns: a term indented by two, its description from
// this column on, in lines of at most kHelpWidth columns.
constexpr std::size_t kDescriptionColumn = 25;
constexpr std::size_t kHelpWidth = 77;

std::string Term(const OptionDecl& option)
{
    std::string term = option.name;
    if (!option.alias.empty())
        term += ", " + option.alias;
    if (option.TakesValue())
        term += " " + option.valueName;
    return term;
}

// "[--size N]"
std::string Bracketed(const OptionDecl& option)
{
    return "[" + option.name + (option.TakesValue() ? " " + option.valueName : "") + "]";
}

// The rule of the kind in which name stands on the given side, if any.
enum class Side { option, other };
const OptionRule* FindRule(const Command& command, OptionRule::Kind kind, Side side, std::string_view name)
{
    for (const OptionRule& rule : command.rules)
        if (rule.kind == kind && (side == Side::option ? rule.option : rule.other) == name)
            return &rule;
    return nullptr;
}

void CheckRules(const Command& command, const CArgs& parsed)
{
    for (const OptionRule& rule : command.rules) {
        if (!parsed.Has(rule.option))
            continue;
        if (rule.kind == OptionRule::Kind::needs && !parsed.Has(rule.other))
            throw UsageError { rule.option + " goes with " + rule.other };
        if (rule.kind == OptionRule::Kind::excludes && parsed.Has(rule.other))
            throw UsageError { "give " + rule.option + " or " + rule.other + ", not both" };
    }
}

// The arguments as the command was called: its own, or, with an option
// that brings its own, the command's first and the option's.
std::vector<ArgumentDecl> ArgumentsAsCalled(const Command& command, const CArgs& parsed)
{
    for (const OptionDecl* option : command.Options()) {
        if (option->arguments.empty() || !parsed.Has(option->name))
            continue;
        std::vector<ArgumentDecl> arguments(command.arguments.begin(),
                                            command.arguments.begin() + (command.arguments.empty() ? 0 : 1));
        arguments.insert(arguments.end(), option->arguments.begin(), option->arguments.end());
        return arguments;
    }
    return command.arguments;
}

std::size_t MinArgs(const std::vector<ArgumentDecl>& arguments)
{
    return static_cast<std::size_t>(
        std::count_if(arguments.begin(), arguments.end(), [](const ArgumentDecl& a) { return !a.optional; }));
}

std::size_t MaxArgs(const std::vector<ArgumentDecl>& arguments)
{
    return !arguments.empty() && arguments.back().repeats ? kAnyCount : arguments.size();
}

std::string ArgumentWords(const std::vector<ArgumentDecl>& arguments)
{
    std::string out;
    for (const ArgumentDecl& argument : arguments) {
        const std::string word = argument.name + (argument.repeats ? "..." : "");
        out += " " + (argument.optional ? "[" + word + "]" : word);
    }
    return out;
}

} // namespace

std::vector<const OptionDecl*> Command::Options() const
{
    std::vector<const OptionDecl*> options;
    for (const OptionGroup& group : groups)
        for (const OptionDecl& option : group.options)
            options.push_back(&option);
    return options;
}

const OptionDecl* Command::FindOption(std::string_view name) const
{
    for (const OptionDecl* option : Options())
        if (option->name == name)
            return option;
    return nullptr;
}

bool CArgs::Has(std::string_view option) const
{
    return std::any_of(m_given.begin(), m_given.end(), [&](const auto& given) { return given.first == option; });
}

std::optional<std::string> CArgs::Value(std::string_view option) const
{
    for (auto it = m_given.rbegin(); it != m_given.rend(); ++it)
        if (it->first == option)
            return it->second;
    return std::nullopt;
}

// An argument of more than two bytes starting "--" is an option, up to a
// bare "--", which ends them: what follows is taken as it stands, even when
// it starts with '-'. A value is given as "--name VALUE" or "--name=VALUE".
CArgs ParseArgs(const Command& command, const std::vector<std::string>& args)
{
    CArgs parsed;
    bool ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!ended && arg == "--") {
            ended = true;
            continue;
        }
        if (ended || arg.size() <= 2 || !arg.starts_with("--")) {
            parsed.m_positional.push_back(arg);
            continue;
        }
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const OptionDecl* declared = command.FindOption(name);
        if (!declared)
            throw UsageError { "unknown option " + name + " for " + command.name };
        std::string value;
        if (!declared->TakesValue()) {
            if (eq != std::string::npos)
                throw UsageError { "option '" + name + "' takes no value" };
        } else if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            throw UsageError { "option '" + name + "' needs a value" };
        }
        parsed.m_given.emplace_back(name, std::move(value));
    }
    const std::vector<ArgumentDecl> arguments = ArgumentsAsCalled(command, parsed);
    if (parsed.m_positional.size() < MinArgs(arguments))
        throw UsageError { "missing argument" };
    if (parsed.m_positional.size() > MaxArgs(arguments))
        throw UsageError { "unexpected argument '" + parsed.m_positional[MaxArgs(arguments)] + "'" };
    CheckRules(command, parsed);
    return parsed;
}

const Command* FindCommand(std::string_view name)
{
    for (const Command& command : Commands())
        if (name == command.name)
            return &command;
    return nullptr;
}

// The arguments in order, then the options group by group: a group with a
// synopsis of its own by that name, an option with one it excludes as
// "[A | B]", one that another needs with that other inside its brackets.
std::string Synopsis(const Command& command)
{
    std::string out = command.name + ArgumentWords(command.arguments);
    std::string forms; // the other forms, after " | "
    const auto needers = [&](const OptionDecl& option) {
        std::string shown;
        for (const OptionRule& rule : command.rules)
            if (rule.kind == OptionRule::Kind::needs && rule.other == option.name)
                shown += " " + Bracketed(*command.FindOption(rule.option));
        return shown;
    };
    for (const OptionDecl* option : command.Options()) {
        if (option->arguments.empty())
            continue;
        forms += " | " + (command.arguments.empty() ? std::string() : command.arguments.front().name + " ") +
                 option->name + needers(*option) + ArgumentWords(option->arguments);
    }
    for (const OptionGroup& group : command.groups) {
        if (!group.synopsis.empty()) {
            out += " [" + group.synopsis + "]";
            continue;
        }
        for (const OptionDecl& option : group.options) {
            // Shown with the option it goes with, or the one it excludes;
            // one that makes a form of its own is shown with that form.
            if (FindRule(command, OptionRule::Kind::needs, Side::option, option.name) ||
                FindRule(command, OptionRule::Kind::excludes, Side::other, option.name) || !option.arguments.empty())
                continue;
            std::string shown = Bracketed(option);
            if (const OptionRule* rule = FindRule(command, OptionRule::Kind::excludes, Side::option, option.name)) {
                shown.pop_back();
                shown += " | " + Bracketed(*command.FindOption(rule->other)).substr(1);
            }
            for (const OptionRule& rule : command.rules) {
                if (rule.kind == OptionRule::Kind::needs && rule.other == option.name) {
                    shown.pop_back();
                    shown += " " + Bracketed(*command.FindOption(rule.option)) + "]";
                }
            }
            out += " " + shown;
        }
    }
    return out + forms;
}

void PrintGroup(const OptionGroup& group, std::ostream& out)
{
    out << group.heading << ":\n";
    for (const OptionDecl& option : group.options) {
        std::string line = "  " + Term(option);
        // A term too long for its column stands on a line of its own.
        if (line.size() + 2 > kDescriptionColumn) {
            out << line << "\n";
            line.clear();
        }
        std::istringstream words(option.description);
        bool first = true;
        for (std::string word; words >> word; first = false) {
            if (!first && line.size() + 1 + word.size() > kHelpWidth) {
                out << line << "\n";
                line.clear();
                first = true;
            }
            if (first)
                line.resize(kDescriptionColumn, ' ');
            else
                line += ' ';
            line += word;
        }
        out << line << "\n";
    }
    out << group.notes;
}

void PrintCommandHelp(const Command& command, std::ostream& out)
{
    out << "Usage: " << kProgram << " " << Synopsis(command) << "\n\n" << command.help;
    for (const OptionGroup& group : command.groups) {
        out << "\n";
        PrintGroup(group, out);
    }
}
