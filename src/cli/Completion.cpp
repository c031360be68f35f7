#include "cli/Completion.h"

#include "cli/CliArgs.h"

#include <string>

namespace {

// A word as bash reads it back unchanged.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What _lumigrove_cli_offer is told a word is; the words of a choice
// themselves.
std::string Kind(Completion completion, const std::string& name)
{
    switch (completion) {
    case Completion::file:
        return "file";
    case Completion::folder:
        return "folder";
    case Completion::document:
        return "document";
    case Completion::choice:
        return "choice:" + name;
    case Completion::nothing:
        break;
    }
    return "none";
}

// The part of the script that knows no command: which word is being typed,
// and what a word of each kind may be.
constexpr const char* kOffer = R"(_lumigrove_cli_offer() # KIND WORD
{
    case $1 in
        file)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$2") ;;
        folder)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$2") ;;
        document)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$2"; compgen -f -X '!*.lgf' -- "$2") ;;
        choice:*)
            local words=${1#choice:}
            mapfile -t COMPREPLY < <(compgen -W "${words//|/ }" -- "$2") ;;
    esac
}

)";

// Reads the command's declarations from `options` (each option with the
// kind of its value, empty when it takes none), `arguments` (the kind of
// each argument in order) and `repeats` (the last one may be given again),
// and reads the words as the tool's parser does: "--NAME" of more than two
// bytes is an option, and after "--" every word is an argument.
constexpr const char* kWalk = R"(
    # Which argument this word is, unless it is an option's value.
    local i word argument=0 ended=0
    for ((i = 2; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((ended)); then
            ((argument++))
        elif [[ $word == -- ]]; then
            ended=1
        elif [[ $word == --?* ]]; then
            if [[ -n ${options[$word]-} ]]; then
                if ((i + 1 == COMP_CWORD)); then
                    _lumigrove_cli_offer "${options[$word]}" "$cur"
                    return
                fi
                ((i++))
            fi
        else
            ((argument++))
        fi
    done

    # An option being typed, or an argument of the kind declared at its place.
    if ((!ended)) && [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${!options[*]}" -- "$cur")
        return
    fi
    if ((argument >= ${#arguments[@]})); then
        ((repeats)) || return
        argument=$((${#arguments[@]} - 1))
    fi
    _lumigrove_cli_offer "${arguments[argument]}" "$cur"
}

complete -F _lumigrove_cli lumigrove-cli
)";

} // namespace

void PrintBashCompletion(std::ostream& out)
{
    out << "# Bash completion for " << kProgram << ", printed by '" << kProgram
        << " --bash-completion' from the\n"
           "# declarations of its commands: edit those, not this file.\n\n"
        << kOffer;

    out << "_lumigrove_cli()\n"
           "{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
           "    COMPREPLY=()\n"
           "    if ((COMP_CWORD == 1)); then\n"
           "        mapfile -t COMPREPLY < <(compgen -W ";
    std::string first;
    for (const Command& command : Commands())
        first += (first.empty() ? "" : " ") + command.name;
    for (const OptionDecl& option : ToolOptions())
        first += " " + option.name;
    out << Quoted(first) << " -- \"$cur\")\n"
        << "        return\n"
           "    fi\n"
           "\n"
           "    # What the command takes: see _lumigrove_cli_offer for the kinds.\n"
           "    local -A options=([" << kHelpOption << "]=)\n"
           "    local -a arguments=()\n"
           "    local repeats=0\n"
           "    case ${COMP_WORDS[1]} in\n";
    for (const Command& command : Commands()) {
        out << "        " << command.name << ")\n";
        const auto options = command.Options();
        if (!options.empty()) {
            out << "            options+=(";
            for (std::size_t i = 0; i < options.size(); ++i) {
                const OptionDecl& option = *options[i];
                out << (i ? " " : "") << "[" << option.name << "]="
                    << (option.TakesValue() ? Quoted(Kind(option.value, option.valueName)) : "");
            }
            out << ")\n";
        }
        out << "            arguments=(";
        for (std::size_t i = 0; i < command.arguments.size(); ++i)
            out << (i ? " " : "") << Quoted(Kind(command.arguments[i].completes, command.arguments[i].name));
        out << ")\n";
        if (!command.arguments.empty() && command.arguments.back().repeats)
            out << "            repeats=1\n";
        out << "            ;;\n";
    }
    out << "        *) return ;;\n"
           "    esac\n"
        << kWalk;
}
