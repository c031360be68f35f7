#include "cli/CliApp.h"

#include "framework/Exceptions.h"
#include "framework/FileLock.h"
#include "framework/Paths.h"
#include "framework/WorkThreads.h"
#include "cli/Json.h"
#include "doc/LumigroveDoc.h"
#include "doc/ResultPresenter.h"
#include "LumigroveVersion.h"
#include "thumbs/ThumbnailMaker.h"
#include "html/ProduceHtml.h"
#include "doc/StarterSite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kProgram = "lumigrove-cli";

struct UsageError
{
    std::string message;
};

// An option a command takes, declared once with the command; the parser
// reads every command's arguments from these, and nothing else does.
struct CommandOption
{
    const char* name; // "--size"
    bool takesValue;
};

// A command's arguments as parsed: the options given (a value option given
// twice counts as last given) and the other arguments in order.
class CArgs
{
public:
    const std::string& operator[](std::size_t i) const { return m_positional[i]; }
    std::size_t Count() const { return m_positional.size(); }
    bool Has(std::string_view option) const
    {
        return std::any_of(m_given.begin(), m_given.end(), [&](const auto& given) { return given.first == option; });
    }
    std::optional<std::string> Value(std::string_view option) const
    {
        for (auto it = m_given.rbegin(); it != m_given.rend(); ++it)
            if (it->first == option)
                return it->second;
        return std::nullopt;
    }

private:
    friend CArgs ParseArgs(const struct Command& command, const std::vector<std::string>& args);
    std::vector<std::pair<std::string, std::string>> m_given;
    std::vector<std::string> m_positional;
};

struct Command
{
    const char* name;
    const char* synopsis;
    const char* help;
    std::vector<CommandOption> options;
    std::size_t minArgs, maxArgs; // besides the options
    int (*run)(const CArgs& args);
};

constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

const char* const kFieldOptionsHelp =
    "Fields:\n"
    "  --html-file PATH       the gallery page to write\n"
    "  --big-html-file PATH   the page with all full-size images (empty: none)\n"
    "  --style-sheet PATH     the style sheet every page links to\n"
    "  --title TEXT           the title of every page\n"
    "  --introduction TEXT    the introduction of the gallery page\n"
    "  --left-icon PATH       the icon that leads to the previous picture\n"
    "  --right-icon PATH      the icon that leads to the next picture\n"
    "  --home-icon PATH       the icon that leads back to the gallery\n"
    "Paths are made absolute against the current folder; an empty value clears\n"
    "a field. The title and introduction are HTML, as captions are: <, > and &\n"
    "take effect as markup (write &lt;, &gt; and &amp; to show them).\n";

const char* const kSiteOptionHelp =
    "Starter style:\n"
    "  --site DIR             writes style.css and icons/left.png, right.png and\n"
    "                         home.png into DIR (made as needed; a file already\n"
    "                         there is kept, never replaced), then fills each\n"
    "                         empty one of the gallery page (DIR/index.html),\n"
    "                         style sheet and icon fields with its starter path.\n"
    "The field options of the same command are applied after it, so each one\n"
    "given wins, an empty value too. Every file written or kept is named on\n"
    "standard error. Exit status 2, with the document unchanged, if one could\n"
    "not be written or a folder or other non-file stands at its name.\n";

// ------------------------------------------------------------------ helpers

std::string CurrentFolder()
{
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            throw UsageError { std::string("cannot read the current folder: ") + std::strerror(errno) };
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string MakeAbsolute(const std::string& path)
{
    return path.empty() || path.front() == '/' ? AbsolutePath(path, "/") : AbsolutePath(path, CurrentFolder());
}

// A path argument the command cannot do without.
const std::string& RequirePath(const std::string& arg, const char* what)
{
    if (arg.empty())
        throw UsageError { std::string("the ") + what + " is empty" };
    return arg;
}

int ParseIndex(const std::string& text)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError { "'" + text + "' is not a picture index (0, 1, 2, ...)" };
    const long long value = std::stoll(text);
    if (value > 0x7FFFFFFF)
        throw UsageError { "picture index " + text + " is out of range" };
    return static_cast<int>(value);
}

void CheckIndex(const CLumigroveDoc& doc, int index)
{
    const int count = doc.GetPictureCount();
    if (index >= count) {
        throw UsageError { "picture index " + std::to_string(index) + " is out of range: the document has " +
                           std::to_string(count) + (count == 1 ? " picture" : " pictures") +
                           (count > 0 ? " (0 to " + std::to_string(count - 1) + ")" : "") };
    }
}

// The one reading of a command's arguments, from what it declares. An
// argument of more than two bytes starting "--" is an option, up to a bare
// "--", which ends them: what follows is taken as it stands, even when it
// starts with '-'. A value is given as "--name VALUE" or "--name=VALUE".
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
        const auto declared = std::find_if(command.options.begin(), command.options.end(),
                                       [&](const CommandOption& option) { return name == option.name; });
        if (declared == command.options.end())
            throw UsageError { "unknown option " + name + " for " + command.name };
        std::string value;
        if (!declared->takesValue) {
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
    if (parsed.m_positional.size() < command.minArgs)
        throw UsageError { "missing argument" };
    if (parsed.m_positional.size() > command.maxArgs)
        throw UsageError { "unexpected argument '" + parsed.m_positional[command.maxArgs] + "'" };
    return parsed;
}

enum class Access { read, edit };

// Takes the document's lock for a command that changes it, so that another
// command can change it only before or after, never in between; reports a
// failure and returns false.
bool LockForEditing(CLumigroveDoc& doc, const std::string& path)
{
    try {
        if (doc.LockForEditing(path) == CFileLock::Result::timedOut) {
            std::cerr << CDocument::BusyMessage(path) << "\n";
            return false;
        }
    } catch (const CFileException&) {
        std::cerr << CDocument::OpenFailureMessage(std::current_exception(), path) << "\n";
        return false;
    }
    return true;
}

// Opens an existing document; nullptr after its failure was reported. A
// document opened to be edited stays locked until the command ends.
std::unique_ptr<CLumigroveDoc> OpenDocument(const std::string& file, Access access = Access::read)
{
    auto doc = std::make_unique<CLumigroveDoc>();
    const std::string path = MakeAbsolute(RequirePath(file, "document path"));
    if (access == Access::edit && !LockForEditing(*doc, path))
        return nullptr;
    if (!doc->OnOpenDocument(path))
        return nullptr;
    doc->SetPathName(path);
    return doc;
}

int Save(CLumigroveDoc& doc)
{
    return doc.OnSaveDocument(doc.GetPathName()) ? kExitOk : kExitWriteFailed;
}

// Applies the page-field options through the document's setters, so only
// real changes mark the document modified.
// The page fields given on the command line, in kPageFields' order, and
// the starter style's folder.
struct FieldOptions
{
    std::optional<std::string> fields[std::size(kPageFields)];
    std::optional<std::string> site;
    bool force = false;
    bool any = false;
};

// The options of new and set: the fields, --site, and for new --force.
std::vector<CommandOption> FieldCommandOptions(bool withForce)
{
    std::vector<CommandOption> options;
    for (const PageField& field : kPageFields)
        options.push_back({ field.option, true });
    options.push_back({ "--site", true });
    if (withForce)
        options.push_back({ "--force", false });
    return options;
}

FieldOptions ReadFieldOptions(const CArgs& args)
{
    FieldOptions options;
    for (std::size_t i = 0; i < std::size(kPageFields); ++i) {
        if (const std::optional<std::string> value = args.Value(kPageFields[i].option)) {
            options.fields[i] = kPageFields[i].IsPath() ? MakeAbsolute(*value) : *value;
            options.any = true;
        }
    }
    if (const std::optional<std::string> site = args.Value("--site")) {
        options.site = MakeAbsolute(*site);
        options.any = true;
    }
    options.force = args.Has("--force");
    if (options.site && options.site->empty())
        throw UsageError { "the site folder is empty" };
    return options;
}

void ApplyFieldOptions(CLumigroveDoc& doc, const FieldOptions& o)
{
    for (std::size_t i = 0; i < std::size(kPageFields); ++i)
        if (o.fields[i])
            doc.SetPageField(kPageFields[i].member, *o.fields[i]);
}

// Writes the starter style for --site and fills the fields still empty;
// reports each file, or the one that could not be written (false).
bool ApplySiteOption(CLumigroveDoc& doc, const FieldOptions& o)
{
    if (!o.site)
        return true;
    try {
        const StarterSiteResult result = ApplyStarterSite(doc, *o.site);
        for (const std::string& path : result.written)
            std::cerr << "Wrote " << path << "\n";
        for (const std::string& path : result.kept)
            std::cerr << "Kept " << path << ": something is already there.\n";
    } catch (const CFileException& e) {
        std::cerr << StarterSiteFailureMessage(e) << "\n";
        return false;
    }
    return true;
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// ------------------------------------------------------------------ commands

int CmdNew(const CArgs& args)
{
    const FieldOptions options = ReadFieldOptions(args);
    const std::string path = MakeAbsolute(RequirePath(args[0], "document path"));
    if (!options.force && PathExists(path))
        throw UsageError { path + " already exists (add --force to replace it)" };
    CLumigroveDoc doc;
    if (!LockForEditing(doc, path))
        return kExitOpenFailed;
    doc.OnNewDocument();
    doc.SetPathName(path);
    if (!ApplySiteOption(doc, options))
        return kExitWriteFailed;
    ApplyFieldOptions(doc, options);
    return Save(doc);
}

int CmdSet(const CArgs& args)
{
    const FieldOptions options = ReadFieldOptions(args);
    if (!options.any)
        throw UsageError { "name at least one field to set" };
    auto doc = OpenDocument(args[0], Access::edit);
    if (!doc)
        return kExitOpenFailed;
    if (!ApplySiteOption(*doc, options))
        return kExitWriteFailed;
    ApplyFieldOptions(*doc, options);
    return doc->IsModified() ? Save(*doc) : kExitOk;
}

// A thumbnail is the file "tn_" + the name of the picture beside it: a
// pattern such as photos/*.jpg names both, and only the picture belongs in
// the list.
bool IsThumbnailBesideItsPicture(const std::string& path)
{
    const std::string picture = PictureOfThumbnail(path);
    return !picture.empty() && PathExists(picture);
}

int CmdAdd(const CArgs& args)
{
    // Every image is checked before the document changes at all.
    std::vector<std::string> images;
    for (std::size_t i = 1; i < args.Count(); ++i) {
        const std::string path = MakeAbsolute(RequirePath(args[i], "image path"));
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            throw UsageError { path + ": " + std::strerror(errno) + "; nothing was added" };
        if (S_ISDIR(st.st_mode))
            throw UsageError { path + " is a folder, not an image file; nothing was added" };
        if (IsThumbnailBesideItsPicture(path)) {
            std::cerr << "Skipped " << path << ": it is the thumbnail of the picture beside it.\n";
            continue;
        }
        images.push_back(path);
    }
    auto doc = OpenDocument(args[0], Access::edit);
    if (!doc)
        return kExitOpenFailed;
    for (const std::string& image : images)
        doc->AddPicture(image);
    return Save(*doc);
}

int CmdRemove(const CArgs& args)
{
    const int index = ParseIndex(args[1]);
    auto doc = OpenDocument(args[0], Access::edit);
    if (!doc)
        return kExitOpenFailed;
    CheckIndex(*doc, index);
    doc->RemovePicture(index);
    return Save(*doc);
}

int CmdMove(const CArgs& args)
{
    const int index = ParseIndex(args[1]);
    const std::string& direction = args[2];
    if (direction != "up" && direction != "down")
        throw UsageError { "the direction is 'up' or 'down', not '" + direction + "'" };
    auto doc = OpenDocument(args[0], Access::edit);
    if (!doc)
        return kExitOpenFailed;
    CheckIndex(*doc, index);
    if (direction == "up") {
        if (index == 0)
            throw UsageError { "picture 0 is already the first" };
        doc->SwapWithNext(index - 1);
    } else {
        if (index == doc->GetPictureCount() - 1)
            throw UsageError { "picture " + std::to_string(index) + " is already the last" };
        doc->SwapWithNext(index);
    }
    return Save(*doc);
}

int CmdCaption(const CArgs& args)
{
    const int index = ParseIndex(args[1]);
    auto doc = OpenDocument(args[0], Access::edit);
    if (!doc)
        return kExitOpenFailed;
    CheckIndex(*doc, index);
    doc->SetPictureCaption(index, args[2]);
    return Save(*doc);
}

int CmdSort(const CArgs& args)
{
    auto doc = OpenDocument(args[0], Access::edit);
    if (!doc)
        return kExitOpenFailed;
    doc->SortPictures(!args.Has("--descending"));
    return Save(*doc);
}

int CmdChangePath(const CArgs& args)
{
    auto doc = OpenDocument(args[0], Access::edit);
    if (!doc)
        return kExitOpenFailed;
    doc->ChangePath(MakeAbsolute(RequirePath(args[1], "original path")), MakeAbsolute(RequirePath(args[2], "new path")));
    return Save(*doc);
}

int CmdShow(const CArgs& args)
{
    auto doc = OpenDocument(args[0]);
    if (!doc)
        return kExitOpenFailed;
    std::string out = "{\n";
    for (const PageField& field : kPageFields) {
        out += "  \"";
        out += field.jsonKey;
        out += "\": ";
        AppendJsonString(out, doc->GetPageInfo().*field.member);
        out += ",\n";
    }
    out += "  \"pictures\": [";
    for (int i = 0; i < doc->GetPictureCount(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        out += "    {\"fileName\": ";
        AppendJsonString(out, doc->GetPictureFileName(i));
        out += ", \"caption\": ";
        AppendJsonString(out, doc->GetPictureCaption(i));
        out += "}";
    }
    out += doc->GetPictureCount() ? "\n  ]\n}\n" : "]\n}\n";
    std::cout << out;
    return kExitOk;
}

// Shows a run's outcome: every problem on standard error, in the order it
// was met, the summary on standard output.
void Report(const Presentation& shown)
{
    for (const std::string& problem : shown.problems)
        std::cerr << problem << "\n";
    if (!shown.summary.empty())
        std::cout << shown.summary << "\n";
}

// The exit status of a publishing run.
int PublishingStatus(const ProduceResult& result)
{
    switch (result.status) {
    case ProduceStatus::incomplete:
        return kExitValidation;
    case ProduceStatus::refused:
        return kExitRefused;
    case ProduceStatus::fileError:
        return kExitWriteFailed;
    case ProduceStatus::warnings:
        return kExitWarnings;
    case ProduceStatus::ok:
        break;
    }
    return kExitOk;
}

// ------------------------------------------------------------ thumbnails

// Ctrl-C while thumbnails are made stops after the pictures under way, so
// no half-written file or temporary is left; a second one ends at once.
std::atomic<bool> g_stopThumbnails { false };

extern "C" void StopThumbnails(int signal)
{
    g_stopThumbnails = true;
    std::signal(signal, SIG_DFL);
}

// A progress line that rewrites itself, on a terminal only: a log or a pipe
// gets the summary alone.
class ProgressLine
{
public:
    ProgressLine() : m_shown(::isatty(STDERR_FILENO) == 1), m_start(std::chrono::steady_clock::now()) {}

    void Update(int done, int total)
    {
        if (!m_shown)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (done < total && now - m_last < std::chrono::milliseconds(100))
            return;
        m_last = now;
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        const double rate = seconds > 0 ? done / seconds : 0;
        char line[128];
        if (rate > 0 && done < total) {
            const long left = std::lround((total - done) / rate);
            std::snprintf(line, sizeof line, "\rThumbnails: %d/%d  %.1f/s  %ld:%02ld left ", done, total, rate,
                          left / 60, left % 60);
        } else {
            std::snprintf(line, sizeof line, "\rThumbnails: %d/%d  %.1f/s          ", done, total, rate);
        }
        std::cerr << line << std::flush;
        m_dirty = true;
    }

    ~ProgressLine()
    {
        if (m_dirty)
            std::cerr << "\n";
    }

private:
    bool m_shown;
    bool m_dirty = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_last {};
};

// Makes the thumbnails of doc's pictures, telling the failures on standard
// error and the summary on standard output; false when some failed.
bool RunThumbnails(const CLumigroveDoc& doc, const ThumbnailOptions& options)
{
    ThumbnailResult result;
    {
        ProgressLine progress;
        g_stopThumbnails = false;
        const auto previousInt = std::signal(SIGINT, StopThumbnails);
        const auto previousTerm = std::signal(SIGTERM, StopThumbnails);
        result = doc.MakePictureThumbnails(options, [&](int done, int total) { progress.Update(done, total); },
                                           &g_stopThumbnails);
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
    }
    Report(PresentThumbnails(result));
    return result.failed.empty() && !result.cancelled;
}

long long ParsePositiveOption(const std::string& name, const std::string& value, long long max)
{
    if (value.empty() || value.size() > std::to_string(max).size() ||
        value.find_first_not_of("0123456789") != std::string::npos || std::stoll(value) < 1 ||
        std::stoll(value) > max)
        throw UsageError { "'" + name + "' takes a number from 1 to " + std::to_string(max) + ", not '" + value + "'" };
    return std::stoll(value);
}

// A picture may claim up to this many pixels through --max-pixels: a
// thousand times the default, where the memory held for one picture read
// whole passes terabytes.
constexpr long long kMaxPixelsCeiling = 1000 * kDefaultMaxPixels;

int CmdThumbnails(const CArgs& args)
{
    ThumbnailOptions options;
    const bool refresh = args.Has("--refresh");
    const bool force = args.Has("--force");
    if (const auto size = args.Value("--size"))
        options.size = static_cast<int>(ParsePositiveOption("--size", *size, 10000));
    if (const auto quality = args.Value("--quality"))
        options.quality = static_cast<int>(ParsePositiveOption("--quality", *quality, 100));
    if (const auto pixels = args.Value("--max-pixels"))
        options.maxPixels = ParsePositiveOption("--max-pixels", *pixels, kMaxPixelsCeiling);
    if (refresh && force)
        throw UsageError { "give --refresh or --force, not both" };
    options.mode = force ? ThumbnailOptions::Mode::force
                         : refresh ? ThumbnailOptions::Mode::refresh : ThumbnailOptions::Mode::missing;
    auto doc = OpenDocument(args[0]);
    if (!doc)
        return kExitOpenFailed;
    return RunThumbnails(*doc, options) ? kExitOk : kExitWarnings;
}

int RunPublishing(const CArgs& args, bool checkOnly)
{
    const bool thumbnails = args.Has("--thumbnails");
    ThumbnailOptions thumbnailOptions;
    if (const auto pixels = args.Value("--max-pixels")) {
        if (!thumbnails)
            throw UsageError { "--max-pixels goes with --thumbnails" };
        thumbnailOptions.maxPixels = ParsePositiveOption("--max-pixels", *pixels, kMaxPixelsCeiling);
    }
    auto doc = OpenDocument(args[0]);
    if (!doc)
        return kExitOpenFailed;
    // Missing thumbnails first, so the pages find them; what could not be
    // made is told again among the pages' warnings.
    if (thumbnails)
        RunThumbnails(*doc, thumbnailOptions);
    const ProduceResult result = doc->Publish(checkOnly);
    Report(PresentPublishing(doc->GetPageInfo(), result, checkOnly));
    return PublishingStatus(result);
}

int CmdPublish(const CArgs& args)
{
    return RunPublishing(args, false);
}

int CmdCheck(const CArgs& args)
{
    return RunPublishing(args, true);
}

const Command kCommands[] = {
    { "new", "new FILE [--force] [--site DIR] [FIELD OPTIONS]",
      "Creates a document with the given page fields. Refuses to replace an\n"
      "existing file unless --force is given.\n",
      FieldCommandOptions(true), 1, 1, CmdNew },
    { "set", "set FILE [--site DIR] [FIELD OPTIONS]",
      "Changes page fields of a document; name at least one option.\n", FieldCommandOptions(false), 1, 1, CmdSet },
    { "add", "add FILE IMAGE...",
      "Appends pictures, in the order given, with empty captions. Every image\n"
      "must exist; if one does not, nothing is added. A file tn_NAME with the\n"
      "picture NAME beside it is that picture's thumbnail: it is skipped, with a\n"
      "note, so photos/*.jpg adds the pictures alone.\n",
      {}, 2, kAnyCount, CmdAdd },
    { "remove", "remove FILE INDEX", "Removes picture INDEX (counted from 0).\n", {}, 2, 2, CmdRemove },
    { "move", "move FILE INDEX up|down", "Moves picture INDEX one place up or down.\n", {}, 3, 3, CmdMove },
    { "caption", "caption FILE INDEX TEXT",
      "Sets the caption of picture INDEX. A caption is HTML: <, > and & take\n"
      "effect as markup (write &lt;, &gt; and &amp; to show them), so a tag left\n"
      "open or a stray end tag such as </TABLE> breaks the gallery page for the\n"
      "pictures after it.\n",
      {}, 3, 3, CmdCaption },
    { "sort", "sort FILE [--descending]",
      "Sorts the pictures by image path, byte by byte (upper case before lower\n"
      "case); pictures with the same path keep their order.\n",
      { { "--ascending", false }, { "--descending", false } }, 1, 1, CmdSort },
    { "change-path", "change-path FILE ORIGINAL NEW",
      "Moves every file path of the document (pages, style sheet, icons,\n"
      "pictures) that is the folder ORIGINAL or lies inside it to the folder NEW,\n"
      "e.g. after the folder was moved: with ORIGINAL trip, trip/a.jpg becomes\n"
      "NEW/a.jpg, while trip-2019/b.jpg and photos/trip/c.jpg stay as they are.\n"
      "Both are made absolute against the current folder; neither may be empty.\n"
      "The title, the introduction and the captions are never changed.\n",
      {}, 3, 3, CmdChangePath },
    { "show", "show FILE", "Prints the document as JSON.\n", {}, 1, 1, CmdShow },
    { "publish", "publish FILE [--thumbnails [--max-pixels N]]",
      "Writes the gallery page, the all-images page (if named) and a slide page\n"
      "beside every picture (photo.jpg gets photo.html; a name without a dot\n"
      "gets .html appended). Every page is planned first: if a page would\n"
      "overwrite the document, a picture, a thumbnail, the style sheet, an icon\n"
      "or another page, or stands where a folder or other non-file is, nothing\n"
      "is written. Each page is written whole and renamed into place; a page\n"
      "that already holds the same bytes is left alone. --thumbnails first makes\n"
      "the missing thumbnails, as the thumbnails command does (--max-pixels\n"
      "as there).\n"
      "\n"
      "Problems go to standard error, the summary to standard output.\n"
      "Exit status: 0 published, nothing to report; 4 published, but a picture,\n"
      "thumbnail, style sheet or icon is missing or a link could not be made;\n"
      "5 refused, nothing written; 1 a required path is missing; 2 a page could\n"
      "not be written (the pages before it are complete, it and the later ones\n"
      "unchanged); 3 the document could not be opened.\n",
      { { "--thumbnails", false }, { "--max-pixels", true } }, 1, 1, CmdPublish },
    { "check", "check FILE",
      "Works out everything 'publish' would do and prints every problem it would\n"
      "report, writing nothing. Exits with the status 'publish' would give, so\n"
      "a script can run it first.\n",
      {}, 1, 1, CmdCheck },
    { "thumbnails", "thumbnails FILE [--size N] [--quality Q] [--max-pixels N] [--refresh | --force]",
      "Makes the thumbnail tn_NAME beside every picture NAME that has none: the\n"
      "longest edge N pixels (default 240; a smaller picture is not enlarged),\n"
      "turned upright by the picture's orientation, in sRGB without metadata,\n"
      "in the picture's own format (JPEG at quality Q, default 85). An existing\n"
      "thumbnail is left alone; --refresh remakes those older than their\n"
      "picture, --force remakes all. Works on every core; on a terminal it shows\n"
      "its progress, and Ctrl-C stops it within moments, even inside a large\n"
      "picture, without leaving a half-made file.\n"
      "\n"
      "The summary goes to standard output, each picture that could not be read\n"
      "to standard error. Exit status: 0 all made or already there, 4 some could\n"
      "not be made, 3 the document could not be opened.\n",
      { { "--size", true }, { "--quality", true }, { "--max-pixels", true }, { "--refresh", false }, { "--force", false } },
      1, 1, CmdThumbnails },
};

const Command* FindCommand(const std::string& name)
{
    for (const Command& command : kCommands) {
        if (name == command.name)
            return &command;
    }
    return nullptr;
}

void PrintToolHelp(std::ostream& out)
{
    out << "Usage: " << kProgram << " COMMAND FILE.lgf [ARGS...]\n"
        << "       " << kProgram << " --help | --version\n"
        << "Edits and publishes Lumigrove gallery documents without the desktop program.\n\n"
        << "Commands:\n";
    for (const Command& command : kCommands)
        out << "  " << command.synopsis << "\n";
    out << "\nOptions:\n"
           "  --help, -h             prints this help, or after a command that command's\n"
           "  --version              prints the version\n"
        << "\n" << kFieldOptionsHelp
        << "\nPaths are made absolute against the current folder and tidied (\".\",\n"
           "\"..\" and doubled slashes go; links are kept). \"--\" ends the options:\n"
           "what follows is taken as it stands. A command that changes a document\n"
           "waits while another one changes it, so no edit is lost: up to\n"
           "LUMIGROVE_LOCK_TIMEOUT_MS milliseconds (10000 by default, at most 30\n"
           "days); a value that is not a whole number is a usage error.\n"
        << "\nRun '" << kProgram << " COMMAND --help' for one command.\n"
        << "Exit status: 0 success, 1 information incomplete, 2 a file could not be\n"
           "written, 3 the document could not be opened, 4 published with warnings,\n"
           "5 publishing refused (nothing written), 64 usage error, 70 an\n"
           "unexpected failure (a fault of the program, told on standard error).\n";
}

// The pixel limit of thumbnails, told with its default.
std::string MaxPixelsHelp()
{
    return "Pixel limit:\n"
           "  --max-pixels N         a picture whose header claims more than N pixels\n"
           "                         (default " + std::to_string(kDefaultMaxPixels) + ") is named and not read.\n"
           "                         Pictures that must be read whole (interlaced PNG,\n"
           "                         progressive JPEG, GIF, HEIF) hold at most " +
           std::to_string(kWholeReadBytesPerPixel) + " bytes\n"
           "                         for each of N pixels, all of them at once: a\n"
           "                         larger one is named, the others take turns.\n";
}

void PrintCommandHelp(const Command& command, std::ostream& out)
{
    out << "Usage: " << kProgram << " " << command.synopsis << "\n\n" << command.help;
    const std::string name = command.name;
    if (name == "new" || name == "set")
        out << "\n" << kFieldOptionsHelp << "\n" << kSiteOptionHelp;
    if (name == "thumbnails" || name == "publish")
        out << "\n" << MaxPixelsHelp();
}

bool WantsHelp(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        if (arg == "--")
            return false;
        if (arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

} // namespace

int RunCli(const std::vector<std::string>& args)
{
    if (args.empty()) {
        PrintToolHelp(std::cerr);
        return kExitUsage;
    }
    const std::string& name = args[0];
    if (name == "--help" || name == "-h" || name == "help") {
        if (args.size() > 1) {
            if (const Command* command = FindCommand(args[1])) {
                PrintCommandHelp(*command, std::cout);
                return kExitOk;
            }
        }
        PrintToolHelp(std::cout);
        return kExitOk;
    }
    if (name == "--version") {
        std::cout << kProgram << " " << kLumigroveVersion << "\n";
        return kExitOk;
    }
    const Command* command = FindCommand(name);
    if (!command) {
        std::cerr << kProgram << ": unknown command '" << name << "'\n";
        PrintToolHelp(std::cerr);
        return kExitUsage;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (WantsHelp(rest)) {
        PrintCommandHelp(*command, std::cout);
        return kExitOk;
    }
    int code;
    try {
        // A setting that cannot be read is told before anything is done,
        // whether or not this command would have used it.
        CFileLock::DefaultTimeout();
        CWorkThreads::Limit();
        code = command->run(ParseArgs(*command, rest));
    } catch (const CSettingException& e) {
        std::cerr << kProgram << ": " << e.what() << "\n";
        return kExitUsage;
    } catch (const UsageError& e) {
        std::cerr << kProgram << " " << command->name << ": " << e.message << "\n"
                  << "Usage: " << kProgram << " " << command->synopsis << "\n";
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        std::cerr << DescribeFailure(std::current_exception()) << "\n";
        return kExitWriteFailed;
    } catch (...) {
        // A fault of ours, not of the user's files: told once, never a crash.
        std::cerr << kProgram << " " << command->name << ": " << DescribeFailure(std::current_exception()) << "\n";
        return kExitInternal;
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << kProgram << ": could not write to standard output\n";
        return kExitWriteFailed;
    }
    return code;
}
