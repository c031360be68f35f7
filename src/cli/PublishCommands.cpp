/*
 * Runs the commands that make files out of a document: thumbnails, pages beside the pictures or a
 * whole site in a folder, and the check that writes nothing. A handler turns its options into a
 * struct, opens the document without asking for edit access and leaves the work to CLumigroveDoc;
 * the result is put into words, shown by Report and turned into an exit status. Thumbnail and
 * export runs go through Stoppable, which supplies the stop flag, while a ProgressLine shows their
 * callbacks. RunPublishing serves both publish and check, told apart by checkOnly.
 */
#include "cli/Commands.h"

#include "cli/CliApp.h"
#include "cli/CommandSupport.h"
#include "doc/LumigroveDoc.h"
#include "site/ResultPresenter.h"
#include "site/SiteExport.h"
#include "site/PublishPages.h"
#include "imaging/ThumbnailMaker.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

// The largest values of the thumbnails' number options.
constexpr long long kMaxSize = 10000;
// This limit and kMaxSize fit easily into an int, which the casts in CmdThumbnails and
// ExportOptionsOf rely on. The pixel limit below is passed on without a cast.
constexpr long long kMaxQuality = 100;
// A picture may claim up to this many pixels through --max-pixels: a
// thousand times the default, where the memory held for one picture read
// whole passes terabytes.
constexpr long long kMaxPixelsCeiling = 1000 * kDefaultMaxPixels;

// Shows a run's outcome: every problem on standard error, in the order it
// was met, the summary on standard output.
void Report(const Presentation& shown)
{
    for (const std::string& problem : shown.problems)
        std::cerr << problem << "\n";
    // A run may have no summary; standard output then stays empty instead of getting a blank line.
    if (!shown.summary.empty())
        std::cout << shown.summary << "\n";
}

// The exit status of a run that publishes pages or exports a site.
int ExitCodeOf(const PublishResult& result)
{
    // There is no default case, so a status added later without a case here would leave the switch
    // and come out as kExitOk. Thumbnail runs do not pass through here; CmdThumbnails chooses
    // between two statuses itself.
    switch (result.status) {
    case PublishStatus::incomplete:
        return kExitValidation;
    case PublishStatus::refused:
        return kExitRefused;
    case PublishStatus::fileError:
        return kExitWriteFailed;
    case PublishStatus::warnings:
        return kExitWarnings;
    case PublishStatus::cancelled:
        return kExitInterrupted;
    case PublishStatus::ok:
        break;
    }
    return kExitOk;
}

// ------------------------------------------------------------ thumbnails

// Ctrl-C while pictures are made stops after the pictures under way, so
// no half-written file or temporary is left; a second one ends at once.
std::atomic<bool> g_stopPictures { false };

// Runs as a signal handler, at whatever point the program happens to be. It therefore does no more
// than set the flag and call std::signal; printing, allocating or taking a lock does not belong
// here.
extern "C" void StopPictures(int signal)
{
    g_stopPictures = true;
    // Puts back the default action for this one signal. After a first Ctrl-C the next one ends the
    // process, while a first SIGTERM would still be caught and only set the flag again.
    std::signal(signal, SIG_DFL);
}

// Runs work with Ctrl-C and a termination stopping it through g_stopPictures.
template <typename Work>
auto Stoppable(Work&& work)
{
    // Clears a stop left over from an earlier run, which would otherwise end this one at once. The
    // flag and the handlers belong to the whole process, so two of these runs must not overlap or
    // nest.
    g_stopPictures = false;
    using Handler = void (*)(int);
    // The destructor puts back the handlers found on entry, also when work throws. Without it, the
    // first Ctrl-C after the run would merely set a flag that nothing looks at.
    struct Restore
    {
        // Filled in this order by the braces below: std::signal installs StopPictures and returns
        // the handler that stood before, first for SIGINT, then for SIGTERM. Keep the members and
        // the calls in the same order, or each signal gets the other's handler back.
        Handler interrupt, terminate;
        ~Restore()
        {
            std::signal(SIGINT, interrupt);
            std::signal(SIGTERM, terminate);
        }
    } restore { std::signal(SIGINT, StopPictures), std::signal(SIGTERM, StopPictures) };
    // The result is complete before restore is destroyed, so the handlers stay in place for the
    // whole of work. Stopping is cooperative: work receives the address of the flag and has to
    // look at it.
    return work(&g_stopPictures);
}

// A progress line that rewrites itself, on a terminal only: a log or a pipe
// gets the summary alone.
class ProgressLine
{
public:
    // Asks about standard error because Update writes there, so redirecting standard output alone
    // does not hide the line. The clock starts here too; an object built long before the work
    // would show too low a rate.
    explicit ProgressLine(const char* label)
        : m_label(label), m_shown(::isatty(STDERR_FILENO) == 1), m_start(std::chrono::steady_clock::now())
    {
    }

    // The members it changes have no lock, so calls must come one at a time even where several
    // threads work on the pictures.
    void Update(int done, int total)
    {
        if (!m_shown)
            return;
        const auto now = std::chrono::steady_clock::now();
        // Lets through about ten updates a second. The call with done equal to total passes
        // whatever the time, so the final count is shown.
        if (done < total && now - m_last < std::chrono::milliseconds(100))
            return;
        m_last = now;
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        // The average since the start, not the speed of the moment. It is 0 while no time has
        // passed, which avoids a division by zero.
        const double rate = seconds > 0 ? done / seconds : 0;
        char line[128];
        // With 30 of 300 done after 10 seconds the rate is 3.0, the remaining 270 need 90 seconds,
        // and the line says 1:30 left. With nothing done yet the rate is 0 and cannot be divided
        // by, so no estimate is given.
        if (rate > 0 && done < total) {
            const long left = std::lround((total - done) / rate);
            std::snprintf(line, sizeof line, "\r%s: %d/%d  %.1f/s  %ld:%02ld left ", m_label, done, total, rate,
                          left / 60, left % 60);
        } else {
            std::snprintf(line, sizeof line, "\r%s: %d/%d  %.1f/s          ", m_label, done, total, rate);
        }
        std::cerr << line << std::flush;
        m_dirty = true;
    }

    ~ProgressLine()
    {
        // Ends the rewritten line, so what is printed next starts on a line of its own. If no
        // update was shown, nothing is written, which keeps a stray blank line out of logs.
        if (m_dirty)
            std::cerr << "\n";
    }

private:
    // Kept as a pointer, not as a copy, so the label has to outlive the object; the callers here
    // pass string literals.
    const char* m_label;
    bool m_shown;
    // True once a line has been printed that still lacks its line break.
    bool m_dirty = false;
    std::chrono::steady_clock::time_point m_start;
    // When the last update was printed; the pause between two updates is measured from here.
    std::chrono::steady_clock::time_point m_last {};
};

// Makes the thumbnails of doc's pictures, telling the failures on standard
// error and the summary on standard output; false when some failed.
bool RunThumbnails(const CLumigroveDoc& doc, const ThumbnailOptions& options)
{
    // Declared outside the inner block because the end of that block destroys progress and so
    // finishes its line. If Report ran before that, its first problem would land behind the
    // counter.
    ThumbnailResult result;
    {
        ProgressLine progress("Thumbnails");
        // The lambdas capture by reference, which holds because Stoppable calls the work at once
        // and returns when it is over.
        result = Stoppable([&](const std::atomic<bool>* stop) {
            return doc.MakePictureThumbnails(options, [&](int done, int total) { progress.Update(done, total); }, stop);
        });
    }
    Report(PresentThumbnails(result));
    // A run stopped by Ctrl-C counts as incomplete even if no picture failed, so CmdThumbnails
    // then returns kExitWarnings.
    return result.failed.empty() && !result.cancelled;
}

// Returns a number from 1 to max or throws, naming the option and its range. With max 100, the
// text 100 passes, 101 is refused by value and 0 by the lower bound; 0100 is refused for its
// length, although its value would fit.
long long ParsePositiveOption(const std::string& name, const std::string& value, long long max)
{
    // The order of the tests matters. Length and digits are checked first, so std::stoll sees
    // neither an empty text, which would make it throw, nor a number far longer than max.
    if (value.empty() || value.size() > std::to_string(max).size() ||
        value.find_first_not_of("0123456789") != std::string::npos || std::stoll(value) < 1 ||
        std::stoll(value) > max)
        throw UsageError { "'" + name + "' takes a number from 1 to " + std::to_string(max) + ", not '" + value + "'" };
    return std::stoll(value);
}

int CmdThumbnails(const CArgs& args)
{
    ThumbnailOptions options;
    const bool refresh = args.Has("--refresh");
    const bool force = args.Has("--force");
    // The numbers are parsed before the document is opened, so a bad one is refused early. An
    // option that is not given leaves the default of ThumbnailOptions, the same one the help
    // prints.
    if (const auto size = args.Value("--size"))
        options.size = static_cast<int>(ParsePositiveOption("--size", *size, kMaxSize));
    if (const auto quality = args.Value("--quality"))
        options.quality = static_cast<int>(ParsePositiveOption("--quality", *quality, kMaxQuality));
    if (const auto pixels = args.Value("--max-pixels"))
        options.maxPixels = ParsePositiveOption("--max-pixels", *pixels, kMaxPixelsCeiling);
    // force would win if both were set, but the command's rules exclude the pair. With neither,
    // just the thumbnails that do not exist yet are made.
    options.mode = force ? ThumbnailOptions::Mode::force
                         : refresh ? ThumbnailOptions::Mode::refresh : ThumbnailOptions::Mode::missing;
    auto doc = OpenDocument(args[0]);
    if (!doc)
        return kExitOpenFailed;
    return RunThumbnails(*doc, options) ? kExitOk : kExitWarnings;
}

// The options of export, which check --export takes too.
ExportOptions ExportOptionsOf(const CArgs& args)
{
    // Starts from the struct's own defaults, which ExportGroup prints in its help, and overwrites
    // what was given. --max-pixels, read below, is declared by PixelLimitGroup and not by
    // ExportGroup, so a command that comes here needs both groups.
    ExportOptions options;
    if (const auto size = args.Value("--web-size"))
        options.webSize = static_cast<int>(ParsePositiveOption("--web-size", *size, kMaxSize));
    if (const auto size = args.Value("--thumb-size"))
        options.thumbSize = static_cast<int>(ParsePositiveOption("--thumb-size", *size, kMaxSize));
    if (const auto quality = args.Value("--quality"))
        options.quality = static_cast<int>(ParsePositiveOption("--quality", *quality, kMaxQuality));
    if (const auto pixels = args.Value("--max-pixels"))
        options.maxPixels = ParsePositiveOption("--max-pixels", *pixels, kMaxPixelsCeiling);
    options.keepMetadata = args.Has("--keep-metadata");
    options.originals = args.Has("--originals");
    return options;
}

// Shared by export and by check --export, which differ in checkOnly alone. The options come by
// value, so setting the flag does not touch the caller's copy.
int RunExport(const CLumigroveDoc& doc, const std::string& dir, ExportOptions options, bool checkOnly)
{
    options.checkOnly = checkOnly;
    // Kept outside the block for the same reason as in RunThumbnails: the progress line has to end
    // before Report prints.
    PublishResult result;
    {
        ProgressLine progress("Export");
        result = Stoppable([&](const std::atomic<bool>* stop) {
            return doc.ExportSite(dir, options, [&](int done, int total) { progress.Update(done, total); }, stop);
        });
    }
    Report(Present(doc.GetPageInfo(), result, { .site = true, .checkOnly = checkOnly }));
    // Ctrl-C has a status of its own here: cancelled becomes kExitInterrupted, whereas a stopped
    // thumbnail run gives kExitWarnings.
    return ExitCodeOf(result);
}

int CmdExport(const CArgs& args)
{
    const ExportOptions options = ExportOptionsOf(args);
    auto doc = OpenDocument(args[0]);
    if (!doc)
        return kExitOpenFailed;
    return RunExport(*doc, args[1], options, false);
}

// Has two separate paths: with --export it checks a site export and returns, otherwise it plans or
// writes the pages beside the pictures. Both read their options before opening the document.
int RunPublishing(const CArgs& args, bool checkOnly)
{
    // Declared by check alone, so this branch is a dry run in every case and passes true on to
    // RunExport. It returns before the thumbnail and page steps.
    if (const auto dir = args.Value("--export")) {
        const ExportOptions options = ExportOptionsOf(args);
        auto doc = OpenDocument(args[0]);
        if (!doc)
            return kExitOpenFailed;
        return RunExport(*doc, *dir, options, true);
    }
    // Declared by publish alone, so check does not make thumbnails and keeps its promise to write
    // nothing.
    const bool thumbnails = args.Has("--thumbnails");
    ThumbnailOptions thumbnailOptions;
    // The one thumbnail setting publish offers; size, quality and mode keep their defaults. The
    // command's rules accept it only together with --thumbnails.
    if (const auto pixels = args.Value("--max-pixels"))
        thumbnailOptions.maxPixels = ParsePositiveOption("--max-pixels", *pixels, kMaxPixelsCeiling);
    auto doc = OpenDocument(args[0]);
    if (!doc)
        return kExitOpenFailed;
    // Missing thumbnails first, so the pages find them; what could not be
    // made is told again among the pages' warnings.
    if (thumbnails)
        RunThumbnails(*doc, thumbnailOptions);
    // The same checkOnly goes to Publish and to Present, so the report can fit what was really
    // done. A page that could not be written comes back as a status in the result, which
    // ExitCodeOf translates.
    const PublishResult result = doc->Publish(checkOnly);
    Report(Present(doc->GetPageInfo(), result, { .site = false, .checkOnly = checkOnly }));
    return ExitCodeOf(result);
}

int CmdPublish(const CArgs& args)
{
    return RunPublishing(args, false);
}

// Takes the same path as CmdPublish apart from the flag, so a new problem found by Publish in both
// modes shows up in check with no change here.
int CmdCheck(const CArgs& args)
{
    return RunPublishing(args, true);
}

// The pixel limit of thumbnails, told with its default; publish takes it
// for the thumbnails it makes first.
OptionGroup PixelLimitGroup()
{
    // The numbers in the text come from the constants, so the help follows when they change. Four
    // commands use this group, but check and publish tie the option to --export and --thumbnails
    // by their rules.
    return { .heading = "Pixel limit",
             .synopsis = {},
             .options = { { "--max-pixels", "N",
                            "a picture whose header claims more than N pixels (default " +
                                std::to_string(kDefaultMaxPixels) +
                                ") is named and not read. Pictures that must be read whole (interlaced PNG, "
                                "progressive JPEG, GIF, HEIF) hold at most " +
                                std::to_string(kWholeReadBytesPerPixel) +
                                " bytes for each of N pixels, all of them at once: a larger one is named, the "
                                "others take turns." } } };
}

// What export takes besides its folder, and check --export with it.
OptionGroup ExportGroup()
{
    // A default-made object, there just to quote its values in the help. ExportOptionsOf starts
    // from the same defaults, so the text and the behaviour cannot drift apart.
    const ExportOptions defaults;
    return { .heading = "Export options",
             .synopsis = {},
             .options = { { "--web-size", "N",
                            "the longest edge of each picture's web copy, 1 to " + std::to_string(kMaxSize) +
                                " (default " + std::to_string(defaults.webSize) + "); a smaller picture is not enlarged" },
                          { "--thumb-size", "N",
                            "the longest edge of the thumbnails (default " + std::to_string(defaults.thumbSize) + ")" },
                          { "--quality", "Q",
                            "the JPEG quality of the pictures written (default " + std::to_string(defaults.quality) + ")" },
                          { "--keep-metadata", "",
                            "web copies keep the pictures' EXIF, XMP and IPTC metadata (camera, date, GPS position)" },
                          { "--originals", "",
                            "puts copies of the original picture files in instead of web copies, metadata and "
                            "all; --web-size does not apply" } } };
}

// The exclusions of the export options among themselves.
std::vector<OptionRule> ExportRules()
{
    // Copies of the original files carry their metadata along anyway, so asking to keep it in web
    // copies would have no effect.
    return { { OptionRule::Kind::excludes, "--originals", "--keep-metadata" } };
}

} // namespace

// Builds the groups and rules of check out of those of export before listing the commands, so an
// option added to ExportGroup turns up in both.
std::vector<Command> PublishCommands()
{
    // Read only for the default size and quality quoted in the help of the thumbnails command.
    const ThumbnailOptions defaults;
    // A separate copy, since --export is added to it for check; the export command gets a fresh
    // group of its own further down.
    OptionGroup checkExport = ExportGroup();
    // Put at the front so that it is listed before the options that depend on it.
    checkExport.options.insert(checkExport.options.begin(),
                               { "--export", "DIR", "checks an export into DIR instead of publishing",
                                 Completion::folder });
    // Begins with the rules export has itself, so --originals and --keep-metadata exclude each
    // other in check as well.
    std::vector<OptionRule> checkRules = ExportRules();
    // Makes every export option of check need --export. The loop walks a fresh group and not
    // checkExport, which holds --export too and would make it need itself. Binding to a member of
    // the temporary group keeps the whole group alive until the loop ends.
    for (const OptionDecl& option : ExportGroup().options)
        checkRules.push_back({ OptionRule::Kind::needs, option.name, "--export" });
    // Added by hand because --max-pixels sits in PixelLimitGroup, which the loop does not visit.
    // Without it, check would accept a pixel limit that has no thumbnails or export to apply to.
    checkRules.push_back({ OptionRule::Kind::needs, "--max-pixels", "--export" });
    // The handlers read args by position, with the document as args[0] and, for export, DIR as
    // args[1], so the arguments lists and the handlers have to change together.
    return {
        { .name = "publish",
          .arguments = { kDocumentArgument },
          .groups = { { .heading = "Options",
                        .synopsis = {},
                        .options = { { "--thumbnails", "",
                                       "first makes the missing thumbnails, as the thumbnails command does" } } },
                      PixelLimitGroup() },
          .rules = { { OptionRule::Kind::needs, "--max-pixels", "--thumbnails" } },
          .help = "Writes the gallery page, the all-images page (if named) and a slide page\n"
                  "beside every picture (photo.jpg gets photo.html; a name without a dot\n"
                  "gets .html appended). Every page is planned first: if a page would\n"
                  "overwrite the document, a picture, a thumbnail, the style sheet, an icon\n"
                  "or another page, or stands where a folder or other non-file is, nothing\n"
                  "is written; so too when a slide page already there leads home to another\n"
                  "gallery page that is still there (two galleries of the same pictures).\n"
                  "Each page is written whole and renamed into place; a page that already\n"
                  "holds the same bytes is left alone.\n"
                  "\n"
                  "Problems go to standard error, the summary to standard output. A picture\n"
                  "whose thumbnail is missing and that cannot be read is named as that, with\n"
                  "the reason.\n"
                  "Exit status: 0 published, nothing to report; 4 published, but a picture,\n"
                  "thumbnail, style sheet or icon is missing or a link could not be made, or\n"
                  "a picture cannot be read;\n"
                  "5 refused, nothing written; 1 a required path is missing; 2 a page could\n"
                  "not be written (the pages before it are complete, it and the later ones\n"
                  "unchanged); 3 the document could not be opened.\n",
          .run = CmdPublish },
        { .name = "check",
          .arguments = { kDocumentArgument },
          .groups = { checkExport, PixelLimitGroup() },
          .rules = checkRules,
          .help = "Works out everything 'publish' would do and prints every problem it would\n"
                  "report, writing nothing. Exits with the status 'publish' would give, so\n"
                  "a script can run it first. With --export DIR, the same for 'export FILE\n"
                  "DIR' with the export options given (a picture is not decoded, so one\n"
                  "that cannot be read is found by the export alone).\n",
          .run = CmdCheck },
        { .name = "export",
          .arguments = { kDocumentArgument, { "DIR", Completion::folder } },
          .groups = { ExportGroup(), PixelLimitGroup() },
          .rules = ExportRules(),
          .help = "Writes the whole site into the folder DIR (made if missing) and nothing\n"
                  "outside it, ready to be copied to any web server: the gallery page and\n"
                  "the all-images page, the style sheet, the icons under icons/, and under\n"
                  "photos/ a web-sized copy of every picture (upright, in sRGB, without\n"
                  "metadata, so no GPS position leaves your disk; TIFF and HEIC become\n"
                  "JPEG), its thumbnail tn_NAME and its slide page. The photo folders are\n"
                  "only read. Two pictures of one name get distinct names (a-2.jpg), the\n"
                  "same on every run; names that differ only in case or in Unicode form\n"
                  "count as one, as most disks and servers see them. A name too long for\n"
                  "the disk is shortened with a short hash of it (a name that cannot be\n"
                  "is refused).\n"
                  "\n"
                  "Exporting again redoes only what changed and removes what an earlier\n"
                  "export wrote that is no longer needed; DIR/.lumigrove-export lists what\n"
                  "the export wrote (file names and digests only). A file in DIR that no\n"
                  "export wrote is never changed or removed: one standing where the site\n"
                  "needs a file refuses the run. Every file is written whole and renamed\n"
                  "into place; Ctrl-C stops within moments, leaving whole files only.\n"
                  "\n"
                  "A picture that cannot be read (gone, or not an image) is left out of the\n"
                  "site, its files removed, the pages linking past it; the document keeps\n"
                  "it. A photo folder gone with all its pictures (a disk not mounted)\n"
                  "refuses the run instead, so the site keeps them.\n"
                  "\n"
                  "Exit status: 0 exported; 4 exported, but a picture, style sheet or icon\n"
                  "could not be read; 5 refused, nothing written; 1 a required path is\n"
                  "missing; 2 a file could not be written (the files before it are whole);\n"
                  "3 the document could not be opened; 130 stopped by Ctrl-C.\n",
          .run = CmdExport },
        { .name = "thumbnails",
          .arguments = { kDocumentArgument },
          .groups = { { .heading = "Options",
                        .synopsis = {},
                        .options = { { "--size", "N",
                                       "the longest edge in pixels, 1 to " + std::to_string(kMaxSize) + " (default " +
                                           std::to_string(defaults.size) + ")" },
                                     { "--quality", "Q",
                                       "the JPEG quality, 1 to " + std::to_string(kMaxQuality) + " (default " +
                                           std::to_string(defaults.quality) + ")" },
                                     { "--refresh", "", "remakes the thumbnails older than their picture" },
                                     { "--force", "", "remakes every thumbnail" } } },
                      PixelLimitGroup() },
          .rules = { { OptionRule::Kind::excludes, "--refresh", "--force" } },
          .help = "Makes the thumbnail tn_NAME beside every picture NAME that has none: the\n"
                  "longest edge N pixels (a smaller picture is not enlarged), turned upright\n"
                  "by the picture's orientation, in sRGB without metadata, in the picture's\n"
                  "own format (JPEG at quality Q). An existing thumbnail is left alone\n"
                  "unless --refresh or --force is given. Works on every core; on a terminal\n"
                  "it shows its progress, and Ctrl-C stops it within moments, even inside a\n"
                  "large picture, without leaving a half-made file.\n"
                  "\n"
                  "The summary goes to standard output, each picture that could not be read\n"
                  "to standard error. Exit status: 0 all made or already there, 4 some could\n"
                  "not be made, 3 the document could not be opened.\n",
          .run = CmdThumbnails },
    };
}
