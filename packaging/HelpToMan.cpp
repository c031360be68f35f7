// Writes a program's manual page from its --help, so the two never disagree.
//
//   help-to-man PROGRAM VERSION OUTPUT [SEE-ALSO...]
//
// The help text has one shape for both programs: "Usage: NAME ..." lines,
// then a one-line summary, then blocks parted by blank lines. A block whose
// first line is a heading ("Options:") holds two-column items (a term, two or
// more spaces, a description, its later lines indented deeper; a term alone
// on its line takes the description from the lines below it), optionally
// followed by unindented text. Any other block is a paragraph. A program
// whose help has a "Commands:" list gets a COMMANDS section made of each
// command's own "PROGRAM COMMAND --help".

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One entry of a two-column list. The defaulted comparison is needed because Block's own
// comparison compares its items in turn.
struct Item
{
    std::string term;
    std::vector<std::string> description;
    bool operator==(const Item&) const = default;
};

struct Block
{
    std::string heading; // empty for a paragraph
    std::vector<Item> items;
    std::vector<std::string> text; // a paragraph's lines, or those after the items
    // Equality covers heading, items and trailing text together, so WriteManPage treats a
    // command's section as shared only when it matches the tool's section line for line.
    bool operator==(const Block&) const = default;
};

struct Help
{
    std::vector<std::string> usage; // each without "Usage: " and the program name
    std::string summary;
    std::vector<Block> blocks;
};

// Runs the program in a child process and returns what it wrote to standard output; its error
// output still goes wherever this tool's goes. Throws unless the child exits with status 0.
std::string RunForOutput(const std::string& program, const std::vector<std::string>& args)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // The child puts the pipe's write end in place of its standard output, then closes both
    // original descriptors so that only descriptor 1 refers to the pipe.
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv { const_cast<char*>(program.c_str()) };
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        // execv needs a null pointer to end the array, and it returns only on failure. Exit status
        // 127 then reaches the parent as an ordinary failed run.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    // Read to the end before waiting: a child with more output than the pipe holds would block on
    // writing while the parent blocked in waitpid. The end is seen only because the parent closed
    // its own write end first.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal counts as failed too, so its partial output never becomes a page.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command = program;
        for (const std::string& arg : args)
            command += " " + arg;
        throw std::runtime_error(command + " failed");
    }
    return output;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Counts leading spaces only; a line made of nothing but spaces counts in full, and an empty one
// gives 0.
std::size_t Indent(const std::string& line)
{
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? line.size() : first;
}

// Strips spaces at both ends, not tabs. For "  a b " the first kept index is 2 and the last 4, so
// 3 characters are copied.
std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The length limit and the ban on ". " keep a sentence that happens to end in a colon from being
// taken for a heading.
bool IsHeading(const std::string& line)
{
    return !line.empty() && std::isupper(static_cast<unsigned char>(line[0])) && line.back() == ':' &&
        line.find(". ") == std::string::npos && line.size() < 40;
}

// Needs at least one line, since lines[0] is read unchecked; the flush step in ParseHelp never
// passes an empty chunk. The heading is stored without its colon.
Block ParseBlock(const std::vector<std::string>& lines)
{
    Block block;
    std::size_t i = 0;
    if (IsHeading(lines[0])) {
        block.heading = lines[0].substr(0, lines[0].size() - 1);
        i = 1;
    }
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t indent = Indent(line);
        // Without a heading, every line is paragraph text. Under a heading, an unindented line
        // starts the closing text, and once that has begun deeper lines no longer extend an item.
        if (block.heading.empty() || indent == 0) {
            block.text.push_back(line);
        } else if (indent > 2 && !block.items.empty() && block.text.empty()) {
            block.items.back().description.push_back(Trim(line));
        } else {
            // The search starts at the indent so the leading spaces are not taken for the column
            // gap. For "  -h  prints" the indent is 2 and the gap 4, giving "-h" and "prints".
            // With no gap the whole line is the term, and deeper lines below supply the
            // description.
            const std::size_t gap = line.find("  ", indent);
            Item item;
            item.term = Trim(line.substr(0, gap));
            if (gap != std::string::npos)
                item.description.push_back(Trim(line.substr(gap)));
            block.items.push_back(item);
        }
    }
    return block;
}

// usageName: what follows "Usage: " before the synopsis proper.
Help ParseHelp(const std::string& text, const std::string& usageName)
{
    const std::vector<std::string> lines = Lines(text);
    Help help;
    // "Usage: " is 7 characters long and continuation lines start with 7 spaces, so both prefixes
    // have the same length and one substr strips either. The trailing space means that the name
    // must be followed by arguments to match.
    const std::string usage = "Usage: " + usageName + " ";
    const std::string more = std::string(7, ' ') + usageName + " ";
    std::size_t i = 0;
    while (i < lines.size() && (lines[i].rfind(usage, 0) == 0 || (i > 0 && lines[i].rfind(more, 0) == 0)))
        help.usage.push_back(lines[i++].substr(usage.size()));
    if (help.usage.empty())
        throw std::runtime_error("the help of " + usageName + " does not start with \"" + usage + "\"");
    // Lines up to the first blank one are joined with single spaces, so a wrapped summary still
    // becomes one line.
    for (; i < lines.size() && !lines[i].empty(); ++i)
        help.summary += (help.summary.empty() ? "" : " ") + lines[i];

    std::vector<std::string> chunk;
    // Turns the collected lines into one block, or two when an exit-status text is split off, and
    // empties the chunk. Blank lines in a row therefore add nothing.
    const auto flush = [&] {
        if (chunk.empty())
            return;
        Block block = ParseBlock(chunk);
        // An exit-status paragraph stands on its own, wherever it starts.
        std::size_t split = block.text.size();
        // Index 0 is passed over because a block that starts with the exit status already stands
        // alone. With the marker at index 2 of 3 lines, the first block keeps two lines and the
        // new one gets the third.
        for (std::size_t k = 0; k < block.text.size(); ++k) {
            if (k > 0 && block.text[k].rfind("Exit status:", 0) == 0)
                split = k;
        }
        if (split < block.text.size()) {
            Block status;
            status.text.assign(block.text.begin() + static_cast<long>(split), block.text.end());
            block.text.resize(split);
            help.blocks.push_back(block);
            help.blocks.push_back(status);
        } else {
            help.blocks.push_back(block);
        }
        chunk.clear();
    };
    for (; i < lines.size(); ++i) {
        if (Trim(lines[i]).empty())
            flush();
        else
            chunk.push_back(lines[i]);
    }
    // The last block has no blank line after it when the text simply ends, so it is flushed here.
    flush();
    return help;
}

// Text as roff reads it: backslashes and minus signs spelled out (so options
// copy as typed), a leading dot or quote kept from being read as a request.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // The zero-width \& hides the control character from roff: ".lgf" becomes "\&.lgf". Without it
    // the line would be read as a request and its text lost.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

// Makes one quoted macro argument. Quotes are replaced after Escape has run, as Escape would
// otherwise break up the backslash in \(dq.
std::string Quoted(const std::string& text)
{
    std::string out;
    for (char c : Escape(text)) {
        if (c == '"')
            out += "\\(dq";
        else
            out += c;
    }
    return "\"" + out + "\"";
}

// The cast to unsigned char matters because toupper is undefined for negative char values, which
// bytes outside ASCII can be.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Options in bold, their arguments and file names in italics.
std::string Term(const std::string& term)
{
    std::string out;
    std::istringstream words(term);
    for (std::string word; words >> word;) {
        if (!out.empty())
            out += ' ';
        std::string tail;
        // The comma is set aside so it stays in the roman font: "--help, -h" becomes
        // "\fB\-\-help\fR, \fB\-h\fR".
        if (word.back() == ',') {
            word.pop_back();
            tail = ",";
        }
        out += (word[0] == '-' ? "\\fB" : "\\fI") + Escape(word) + "\\fR" + tail;
    }
    return out;
}

// Lines are trimmed because roff breaks the line at leading spaces; flush left, they fill into one
// paragraph.
void WriteText(std::ostream& out, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        out << Escape(Trim(line)) << "\n";
}

void WriteItems(std::ostream& out, const Block& block)
{
    // .TP takes the next output line as the tag and indents what follows, so the term must fill
    // exactly one line. The .PP below ends that indent for the closing text.
    for (const Item& item : block.items) {
        out << ".TP\n" << Term(item.term) << "\n";
        WriteText(out, item.description);
    }
    if (!block.text.empty()) {
        out << ".PP\n";
        WriteText(out, block.text);
    }
}

bool IsExitStatus(const Block& block)
{
    return block.heading.empty() && !block.text.empty() && block.text[0].rfind("Exit status:", 0) == 0;
}

// Writes the sections in manual order, whatever their order in the help: plain paragraphs first,
// then headed blocks, exit status and related pages. That is why the blocks are walked three
// times.
void WriteManPage(std::ostream& out, const std::string& name, const std::string& version, const Help& help,
                  const std::vector<Help>& commands, const std::vector<std::string>& seeAlso)
{
    out << ".\\\" Made from " << name << " --help; edit the help text, not this file.\n"
        << ".TH " << Upper(Escape(name)) << " 1 \"\" " << Quoted("Lumigrove " + version) << " \"User Commands\"\n"
        << ".SH NAME\n";
    // The NAME line reads as "name \- phrase", so the summary loses its capital and its full stop:
    // "Publishes photographs." becomes "publishes photographs".
    std::string summary = help.summary;
    if (!summary.empty()) {
        summary[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(summary[0])));
        if (summary.back() == '.')
            summary.pop_back();
    }
    out << Escape(name) << " \\- " << Escape(summary) << "\n.SH SYNOPSIS\n";
    // .br keeps each synopsis on its own line; roff would otherwise run them together.
    for (std::size_t i = 0; i < help.usage.size(); ++i)
        out << (i ? ".br\n" : "") << ".B " << Escape(name) << "\n" << Escape(help.usage[i]) << "\n";

    out << ".SH DESCRIPTION\n";
    for (const Block& block : help.blocks) {
        if (block.heading.empty() && !IsExitStatus(block)) {
            out << ".PP\n";
            WriteText(out, block.text);
        }
    }
    for (const Block& block : help.blocks) {
        if (block.heading.empty())
            continue;
        out << ".SH " << Upper(Escape(block.heading)) << "\n";
        // The two-column command list itself is not printed; each command's own help takes its
        // place.
        if (block.heading != "Commands") {
            WriteItems(out, block);
            continue;
        }
        std::vector<Block> written;
        for (const Help& command : commands) {
            // front() is valid because ParseHelp throws when it finds no usage line. The tool's
            // name is already stripped, so the title begins with what follows it.
            out << ".SS " << Quoted(command.usage.front()) << "\n";
            for (const Block& part : command.blocks) {
                bool isToolSection = false;
                // A section repeated unchanged from the tool's help is printed once, and the
                // command only points to it.
                for (const Block& toolBlock : help.blocks)
                    isToolSection = isToolSection || (!part.heading.empty() && part == toolBlock);
                if (part.heading.empty()) {
                    out << ".PP\n";
                    WriteText(out, part.text);
                } else if (isToolSection) {
                    out << ".PP\n" << Escape(part.heading) << ": see \\fB" << Upper(Escape(part.heading)) << "\\fR.\n";
                } else {
                    out << ".PP\n.B " << Quoted(part.heading + ":") << "\n";
                    WriteItems(out, part);
                }
            }
        }
    }
    for (const Block& block : help.blocks) {
        if (IsExitStatus(block)) {
            std::vector<std::string> text = block.text;
            text[0] = Trim(text[0].substr(std::string("Exit status:").size()));
            out << ".SH EXIT STATUS\n";
            WriteText(out, text);
        }
    }
    if (!seeAlso.empty()) {
        out << ".SH SEE ALSO\n";
        for (std::size_t i = 0; i < seeAlso.size(); ++i) {
            // The name is set bold and the section roman: "tool(1)" gives ".BR tool (1)". An entry
            // must contain a parenthesis, or substr throws and main returns 1.
            const std::string& page = seeAlso[i];
            const std::size_t paren = page.find('(');
            out << ".BR " << Escape(page.substr(0, paren)) << " " << page.substr(paren)
                << (i + 1 < seeAlso.size() ? "," : "") << "\n";
        }
    }
}

} // namespace

// Returns 64 for too few arguments, 1 when running or parsing the help fails, and 2 when the page
// cannot be written.
int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "Usage: help-to-man PROGRAM VERSION OUTPUT [SEE-ALSO...]\n";
        return 64;
    }
    const std::string program = argv[1];
    const std::string version = argv[2];
    const std::string output = argv[3];
    const std::vector<std::string> seeAlso(argv + 4, argv + argc);
    // With no slash, rfind gives npos, and adding 1 wraps to 0, so the whole string is the name.
    const std::string name = program.substr(program.rfind('/') + 1);
    try {
        const Help help = ParseHelp(RunForOutput(program, { "--help" }), name);
        std::vector<Help> commands;
        for (const Block& block : help.blocks) {
            if (block.heading != "Commands")
                continue;
            for (const Item& item : block.items) {
                // Only the first word is passed on: the term "publish FILE" runs "publish --help".
                const std::string command = item.term.substr(0, item.term.find(' '));
                commands.push_back(ParseHelp(RunForOutput(program, { command, "--help" }), name));
            }
        }
        // The page is built in memory first, so a failing help run leaves an existing output file
        // untouched.
        std::ostringstream page;
        WriteManPage(page, name, version, help, commands, seeAlso);
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out << page.str();
        // A failed open or write also leaves the stream in a failed state, so this one check
        // covers all three steps.
        if (!out.flush()) {
            std::cerr << "help-to-man: cannot write " << output << "\n";
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << "help-to-man: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
