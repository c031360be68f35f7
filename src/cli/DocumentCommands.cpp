/*
 * Turns the commands that create, change or print a document into calls on CLumigroveDoc. The
 * table from DocumentCommands ties a command name to its handler, which as a rule parses its
 * arguments, opens the document, checks positions against it, changes it and ends in Save, whose
 * result becomes the exit status. Bad input throws UsageError; since Save comes last, the changes
 * made so far are then dropped. kPageFields drives the page-field options, their help and the JSON
 * of show, so ReadFieldOptions, ApplyFieldOptions, FieldOptionGroup and CmdShow all walk the same
 * rows.
 */
#include "cli/Commands.h"

#include "cli/CliApp.h"
#include "cli/CommandSupport.h"
#include "cli/Json.h"
#include "doc/LumigroveDoc.h"
#include "doc/PictureChoice.h"
#include "doc/MetadataCaptions.h"
#include "doc/PictureOrder.h"
#include "imaging/PhotoMetadata.h"
#include "doc/StarterSite.h"
#include "framework/Exceptions.h"
#include "framework/Paths.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <sys/stat.h>

namespace {

// Takes digits alone, so -1, +1, 1.5 and an empty text are refused and callers can count on a
// result of 0 or more. The limit of ten characters keeps std::stoll from overflowing. Whether the
// picture exists is left to CheckIndex, which needs the opened document.
int ParseIndex(const std::string& text)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError { "'" + text + "' is not a picture index (0, 1, 2, ...)" };
    const long long value = std::stoll(text);
    // Ten digits can still exceed an int: 2147483647 passes, while 2147483648 is refused here,
    // before the cast below could change its value.
    if (value > 0x7FFFFFFF)
        throw UsageError { "picture index " + text + " is out of range" };
    return static_cast<int>(value);
}

// Tests the upper bound alone, since ParseIndex has ruled out negative values. With 3 pictures,
// index 3 is refused with the hint (0 to 2); in an empty document index 0 is refused and the hint
// is dropped, as there is no range to name. Call it before a typed index reaches the document.
void CheckIndex(const CLumigroveDoc& doc, int index)
{
    const int count = doc.GetPictureCount();
    if (index >= count) {
        throw UsageError { "picture index " + std::to_string(index) + " is out of range: the document has " +
                           std::to_string(count) + (count == 1 ? " picture" : " pictures") +
                           (count > 0 ? " (0 to " + std::to_string(count - 1) + ")" : "") };
    }
}

// The page fields given on the command line, in kPageFields' order, and
// the starter style's folder.
struct FieldOptions
{
    // An optional without a value means the option was not given; one holding an empty string was
    // given in order to clear the field. Entry i belongs to kPageFields[i], so both arrays must be
    // walked with the same index.
    std::optional<std::string> fields[std::size(kPageFields)];
    std::optional<std::string> site;
    bool force = false;
    // Tells CmdSet that there is something to do: a page field or --site was given. --force does
    // not count, and CmdNew does not ask, since a new document may start without fields.
    bool any = false;
};

// Gathers the options without touching a document, so CmdNew and CmdSet can refuse bad ones before
// they lock or open anything.
FieldOptions ReadFieldOptions(const CArgs& args)
{
    FieldOptions options;
    for (std::size_t i = 0; i < std::size(kPageFields); ++i) {
        if (const std::optional<std::string> value = args.Value(kPageFields[i].option)) {
            // A relative path is tied to the current folder now, so its meaning does not depend on
            // where a later command runs: typed in /web, style.css is kept as /web/style.css.
            // Fields that are not paths go in as typed.
            options.fields[i] = kPageFields[i].IsPath() ? MakeAbsolute(*value) : *value;
            options.any = true;
        }
    }
    if (const std::optional<std::string> site = args.Value("--site")) {
        options.site = MakeAbsolute(*site);
        options.any = true;
    }
    options.force = args.Has("--force");
    // Looks at the path that MakeAbsolute returned. Leaving --site out is no error;
    // ApplySiteOption then has nothing to do.
    if (options.site && options.site->empty())
        throw UsageError { "the site folder is empty" };
    return options;
}

// Applies the page-field options through the document's setters, so only
// real changes mark the document modified.
void ApplyFieldOptions(CLumigroveDoc& doc, const FieldOptions& o)
{
    // The test asks whether the optional holds a value, not whether the text is empty, so an
    // option given as empty still reaches SetPageField and clears its field.
    for (std::size_t i = 0; i < std::size(kPageFields); ++i)
        if (o.fields[i])
            doc.SetPageField(kPageFields[i].member, *o.fields[i]);
}

// Writes the starter style for --site and fills the fields still empty;
// reports each file, or the one that could not be written (false).
bool ApplySiteOption(CLumigroveDoc& doc, const FieldOptions& o)
{
    // No --site counts as success, so the callers need no test of their own.
    if (!o.site)
        return true;
    // When a file cannot be written, both callers return before Save, so the document file keeps
    // its content. Starter files written before the failure are not removed here.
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

// Settles first what can be refused without a lock: the options, the path and a file already
// standing there. With --force an existing file gets through that test and is replaced when the
// new document is saved.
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
    // Must run before ApplyFieldOptions. The starter style fills the fields that are empty at this
    // point, and the options given then overwrite them. The other way round, a field the user gave
    // an empty value would be filled again with its starter path.
    if (!ApplySiteOption(doc, options))
        return kExitWriteFailed;
    ApplyFieldOptions(doc, options);
    return Save(doc);
}

// Works on what the document already holds: --site fills the fields still empty, then the options
// given replace theirs. The order of the two calls matters as it does in CmdNew.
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
    // Setting a field to the value it already has does not mark the document modified, so
    // repeating the same command skips the write and still returns kExitOk.
    return doc->IsModified() ? Save(*doc) : kExitOk;
}

// Fills the captions of the pictures at these positions from what their
// metadata says (PlanMetadataCaptions); each picture whose metadata could
// not be read is named on standard error. False when there was one.
bool FillCaptionsFromMetadata(CLumigroveDoc& doc, const std::vector<int>& pictures, bool replace)
{
    // paths[k] belongs to pictures[k]. PlanMetadataCaptions gets both lists and has to find them
    // in step, so skipping a picture in this loop would give the later ones the wrong metadata.
    std::vector<std::string> paths;
    for (int i : pictures)
        paths.push_back(doc.GetPictureFileName(i));
    // The whole plan is worked out before the first caption changes. Its entries carry positions
    // in the document, not in the pictures list: with pictures 4 and 7, a change for the second
    // one has index 7.
    const MetadataCaptionPlan plan = PlanMetadataCaptions(doc, pictures, ReadPhotoMetadata(paths), replace);
    for (const MetadataCaptionPlan::Change& change : plan.changes)
        doc.SetPictureCaption(change.index, change.caption);
    for (const MetadataCaptionPlan::Unread& unread : plan.unread)
        std::cerr << doc.GetPictureFileName(unread.index) << ": its metadata cannot be read: " << unread.cause
                  << "\n";
    std::cerr << SummarizeMetadataCaptions(plan) << "\n";
    // An unread picture does not hold up the others; their captions are already set at this point.
    // The callers turn false into a warning status.
    return plan.unread.empty();
}

// Reached through CmdCaption when --from-metadata is given. The indexes are parsed before the
// document is opened and checked once its count is known, all of them before the first caption
// changes, so one bad index leaves every caption alone.
int CmdCaptionFromMetadata(const CArgs& args)
{
    std::vector<int> indexes;
    // args[0] is the document, so the indexes start at 1, and there may be none.
    for (std::size_t i = 1; i < args.Count(); ++i)
        indexes.push_back(ParseIndex(args[i]));
    auto doc = OpenDocument(args[0], Access::edit);
    if (!doc)
        return kExitOpenFailed;
    for (int index : indexes)
        CheckIndex(*doc, index);
    // No index named means the whole document: with three pictures the list becomes 0, 1, 2. These
    // need no CheckIndex, and a document without pictures leaves the list empty.
    if (indexes.empty())
        for (int i = 0; i < doc->GetPictureCount(); ++i)
            indexes.push_back(i);
    const bool allRead = FillCaptionsFromMetadata(*doc, indexes, args.Has("--replace"));
    const int saved = Save(*doc);
    // A failed save outranks unread metadata: kExitWarnings is returned only after Save succeeded,
    // otherwise the status from Save goes out as it is.
    return saved == kExitOk && !allRead ? kExitWarnings : saved;
}

// Works in three passes: check the image arguments, append the pictures, then fill captions if
// asked. A bad argument throws in the first pass, when the document has not even been opened.
int CmdAdd(const CArgs& args)
{
    // Every image is checked before the document changes at all.
    std::vector<std::string> images;
    for (std::size_t i = 1; i < args.Count(); ++i) {
        const std::string path = MakeAbsolute(RequirePath(args[i], "image path"));
        struct stat st {};
        // stat follows symbolic links, so a link to an image passes, a link to a folder is refused
        // below as a folder, and a dangling link ends in the error text from errno.
        if (::stat(path.c_str(), &st) != 0)
            throw UsageError { path + ": " + std::strerror(errno) + "; nothing was added" };
        if (S_ISDIR(st.st_mode))
            throw UsageError { path + " is a folder, not an image file; nothing was added" };
        // A pattern such as photos/* names the thumbnails and slide pages
        // beside the pictures too; only the pictures belong in the list.
        const BesidePicture what = WhatIsBesidePicture(path);
        // A skipped file is a note, not an error, and does not change the exit status. If nothing
        // else was named, the document is opened and saved with no picture added.
        if (what != BesidePicture::none) {
            std::cerr << SkippedNote({ path, what }) << "\n";
            continue;
        }
        images.push_back(path);
    }
    auto doc = OpenDocument(args[0], Access::edit);
    if (!doc)
        return kExitOpenFailed;
    // Taken before the first AddPicture, because it is the position the first new picture gets.
    // With 5 pictures and 2 images to add, first stays 5 and the list built below is 5, 6.
    const int first = doc->GetPictureCount();
    for (const std::string& image : images)
        doc->AddPicture(image);
    bool unread = false;
    if (args.Has("--captions-from-metadata")) {
        std::vector<int> added(images.size());
        for (std::size_t k = 0; k < added.size(); ++k)
            added[k] = first + static_cast<int>(k);
        // Nothing is replaced, as these pictures were appended a moment ago with empty captions.
        // Pictures that were in the document before are not in the list and keep theirs.
        unread = !FillCaptionsFromMetadata(*doc, added, false);
    }
    const int saved = Save(*doc);
    return saved == kExitOk && unread ? kExitWarnings : saved;
}

// Text that is no index is refused before the document is opened. A number that is too large shows
// only afterwards, when CheckIndex can compare it with the count.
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

// Both directions come down to one swap of neighbours. Moving picture 3 up swaps positions 2 and
// 3, so SwapWithNext gets 2; moving it down swaps 3 and 4, so it gets 3.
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
        // Without this test SwapWithNext would be called with -1.
        if (index == 0)
            throw UsageError { "picture 0 is already the first" };
        doc->SwapWithNext(index - 1);
    } else {
        // Equality is enough, because CheckIndex has already refused larger values; the last
        // picture has no next one to swap with.
        if (index == doc->GetPictureCount() - 1)
            throw UsageError { "picture " + std::to_string(index) + " is already the last" };
        doc->SwapWithNext(index);
    }
    return Save(*doc);
}

int CmdCaption(const CArgs& args)
{
    // Must come before args[1] and args[2] are read: with --from-metadata the indexes may be
    // missing altogether, and a third argument is one more index, not a caption.
    if (args.Has("--from-metadata"))
        return CmdCaptionFromMetadata(args);
    const int index = ParseIndex(args[1]);
    auto doc = OpenDocument(args[0], Access::edit);
    if (!doc)
        return kExitOpenFailed;
    CheckIndex(*doc, index);
    // The text goes in as typed, without escaping here, because a typed caption is markup.
    doc->SetPictureCaption(index, args[2]);
    return Save(*doc);
}

int CmdSort(const CArgs& args)
{
    const std::string by = args.Value("--by").value_or("name");
    // Refused before the document is opened. This test also lets the last branch below stand for
    // name without asking again.
    if (by != "name" && by != "natural" && by != "date")
        throw UsageError { "--by takes name, natural or date, not '" + by + "'" };
    auto doc = OpenDocument(args[0], Access::edit);
    if (!doc)
        return kExitOpenFailed;
    // --ascending is accepted but not looked up: it is the default, and --descending decides
    // alone, even when both are given.
    const bool ascending = !args.Has("--descending");
    // Sorting by date first reads the metadata of the pictures. The paths come from the document's
    // own list, so the instants line up with its present order; nothing may reorder the pictures
    // between the reading and the sort.
    if (by == "natural")
        doc->SortPicturesNaturally(ascending);
    else if (by == "date")
        doc->SortPicturesByDate(TakenInstants(ReadPhotoMetadata(doc->GetPaths().pictures)), ascending);
    else
        doc->SortPictures(ascending);
    return Save(*doc);
}

// Both folders are made absolute just as ReadFieldOptions and CmdAdd do with the paths they store.
// That is what lets a typed trip, in the folder /web, match a stored /web/trip/a.jpg. An exception
// from either argument comes before the change and the save.
int CmdChangePath(const CArgs& args)
{
    auto doc = OpenDocument(args[0], Access::edit);
    if (!doc)
        return kExitOpenFailed;
    doc->ChangePath(MakeAbsolute(RequirePath(args[1], "original path")), MakeAbsolute(RequirePath(args[2], "new path")));
    return Save(*doc);
}

// How show names where a date came from.
const char* DateSourceName(TakenDate::Source source)
{
    // These words are the dateTakenFrom values that show --metadata prints, and the help of show
    // lists them, so renaming one changes the output scripts may read. A source without a case of
    // its own would also come out as none.
    switch (source) {
    case TakenDate::Source::original:
        return "taken";
    case TakenDate::Source::created:
        return "created";
    case TakenDate::Source::fileTime:
        return "file";
    case TakenDate::Source::none:
        break;
    }
    return "none";
}

// Does not ask for edit access and does not save. The JSON is gathered in one string and printed
// at the end, so an exception on the way leaves standard output empty instead of holding half a
// document.
int CmdShow(const CArgs& args)
{
    auto doc = OpenDocument(args[0]);
    if (!doc)
        return kExitOpenFailed;
    std::string out = "{\n";
    // Each row ends in a comma, which stays valid JSON because the pictures array follows in every
    // case.
    for (const PageField& field : kPageFields) {
        out += "  \"";
        out += field.jsonKey;
        out += "\": ";
        AppendJsonString(out, doc->GetPageInfo().*field.member);
        out += ",\n";
    }
    // Stays empty without --metadata, and the picture loop takes that as its sign to leave the
    // metadata keys out.
    std::vector<PhotoMetadata> metadata;
    if (args.Has("--metadata"))
        metadata = ReadPhotoMetadata(doc->GetPaths().pictures);
    out += "  \"pictures\": [";
    for (int i = 0; i < doc->GetPictureCount(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        out += "    {\"fileName\": ";
        AppendJsonString(out, doc->GetPictureFileName(i));
        out += ", \"caption\": ";
        AppendJsonString(out, doc->GetPictureCaption(i));
        if (!metadata.empty()) {
            // Relies on ReadPhotoMetadata returning one entry for each path, in the same order;
            // with fewer entries this would read past the end.
            const PhotoMetadata& photo = metadata[static_cast<std::size_t>(i)];
            out += ", \"dateTaken\": ";
            // A picture without a date gets the JSON value null here and the string none as
            // dateTakenFrom, so the set of keys is the same for every picture.
            if (photo.taken.source == TakenDate::Source::none)
                out += "null";
            else
                AppendJsonString(out, photo.taken.text);
            out += ", \"dateTakenFrom\": ";
            AppendJsonString(out, DateSourceName(photo.taken.source));
            out += ", \"metadataTitle\": ";
            AppendJsonString(out, photo.title);
        }
        out += "}";
    }
    // An empty list closes right behind its opening bracket; otherwise the closing bracket goes on
    // a line of its own.
    out += doc->GetPictureCount() ? "\n  ]\n}\n" : "]\n}\n";
    std::cout << out;
    return kExitOk;
}

// Shared by new and set, which apply it through ApplySiteOption. The order its notes promise,
// field options after the starter style, is kept by the order of calls in CmdNew and CmdSet.
const OptionGroup kSiteGroup = {
    .heading = "Starter style",
    .synopsis = {},
    .options = { { "--site", "DIR",
                   "writes style.css and icons/left.svg, right.svg and home.svg into DIR (made as needed; a file "
                   "already there is kept, never replaced), then fills each empty one of the gallery page "
                   "(DIR/index.html), style sheet and icon fields with its starter path.",
                   Completion::folder } },
    .notes = "The field options of the same command are applied after it, so each one\n"
             "given wins, an empty value too. Every file written or kept is named on\n"
             "standard error. Exit status 2, with the document unchanged, if one could\n"
             "not be written or a folder or other non-file stands at its name.\n",
};

// Shared by remove, move and caption. The INDEX that goes with --from-metadata is declared
// separately with that option, as it may be left out or repeated.
const ArgumentDecl kIndex = { "INDEX", Completion::nothing };

} // namespace

// Built from kPageFields on the first call and kept for the life of the program, so the reference
// stays valid. A row added to that table gets its option and help text here with no further
// change.
const OptionGroup& FieldOptionGroup()
{
    static const OptionGroup group = [] {
        OptionGroup fields { .heading = "Fields",
                             .synopsis = "FIELD OPTIONS",
                             .options = {},
                             .notes = "Paths are made absolute against the current folder; an empty value clears\n"
                                      "a field. The title and introduction are HTML, as captions are: <, > and &\n"
                                      "take effect as markup (write &lt;, &gt; and &amp; to show them).\n" };
        // IsPath picks the placeholder and the completion here, and in ReadFieldOptions it decides
        // whether the value is made absolute, so the help and the handling agree.
        for (const PageField& field : kPageFields)
            fields.options.push_back({ field.option, field.IsPath() ? "PATH" : "TEXT", field.description,
                                       field.IsPath() ? Completion::file : Completion::nothing });
        return fields;
    }();
    return group;
}

// The arguments lists are what the handlers count on. CmdMove, for instance, reads args[1] and
// args[2] without looking at the count, so shortening or reordering a list here means changing its
// handler too. The document is args[0] in all of them.
std::vector<Command> DocumentCommands()
{
    return {
        { .name = "new",
          .arguments = { kDocumentArgument },
          .groups = { { .heading = "Options",
                        .synopsis = {},
                        .options = { { "--force", "", "replaces an existing file" } } },
                      kSiteGroup, FieldOptionGroup() },
          .rules = {},
          .help = "Creates a document with the given page fields. Refuses to replace an\n"
                  "existing file unless --force is given.\n",
          .run = CmdNew },
        { .name = "set",
          .arguments = { kDocumentArgument },
          .groups = { kSiteGroup, FieldOptionGroup() },
          .rules = {},
          .help = "Changes page fields of a document; name at least one option.\n",
          .run = CmdSet },
        { .name = "add",
          .arguments = { kDocumentArgument, { "IMAGE", Completion::file, true } },
          .groups = { { .heading = "Options",
                        .synopsis = {},
                        .options = { { "--captions-from-metadata", "",
                                       "each picture's caption from its metadata: the description (XMP, IPTC or "
                                       "EXIF), else its title" } } } },
          .rules = {},
          .help = "Appends pictures, in the order given, with empty captions, or with the\n"
                  "captions their metadata gives (--captions-from-metadata, taken as the\n"
                  "caption command takes them; exit status 4 when a picture's metadata could\n"
                  "not be read). Every image\n"
                  "must exist; if one does not, nothing is added. A file tn_NAME with the\n"
                  "picture NAME beside it is that picture's thumbnail, and NAME.html that\n"
                  "Lumigrove wrote beside it is its slide page: both are skipped, with a note,\n"
                  "so photos/* adds the pictures alone.\n",
          .run = CmdAdd },
        { .name = "remove",
          .arguments = { kDocumentArgument, kIndex },
          .groups = {},
          .rules = {},
          .help = "Removes picture INDEX (counted from 0).\n",
          .run = CmdRemove },
        { .name = "move",
          .arguments = { kDocumentArgument, kIndex, { "up|down", Completion::choice } },
          .groups = {},
          .rules = {},
          .help = "Moves picture INDEX one place up or down.\n",
          .run = CmdMove },
        { .name = "caption",
          .arguments = { kDocumentArgument, kIndex, { "TEXT", Completion::nothing } },
          .groups = { { .heading = "Options",
                        .synopsis = {},
                        .options = { { .name = "--from-metadata",
                                       .valueName = "",
                                       .description = "the captions of pictures INDEX... (all when none is named) "
                                                      "from their metadata instead of TEXT",
                                       .value = Completion::nothing,
                                       .alias = "",
                                       .arguments = { { "INDEX", Completion::nothing, true, true } } },
                                     { "--replace", "", "with --from-metadata: replaces captions already written" } } } },
          .rules = { { OptionRule::Kind::needs, "--replace", "--from-metadata" } },
          .help = "Sets the caption of picture INDEX. A caption is HTML: <, > and & take\n"
                  "effect as markup (write &lt;, &gt; and &amp; to show them), so a tag left\n"
                  "open or a stray end tag such as </TABLE> breaks the gallery page for the\n"
                  "pictures after it.\n"
                  "With --from-metadata each caption comes from the picture's metadata: its\n"
                  "description (XMP dc:description, IPTC Caption-Abstract, EXIF\n"
                  "ImageDescription or XPComment), else its title (XMP dc:title, IPTC\n"
                  "ObjectName); the names cameras fill in are passed over. The metadata's words\n"
                  "are text, not markup: they are stored with &, <, > and \" as &amp;, &lt;,\n"
                  "&gt; and &quot;, without control characters, at most 2,000 characters long\n"
                  "(cut at a word). Only empty captions are filled unless --replace is given.\n"
                  "Exit status 4 when the metadata of a picture could not be read (the others\n"
                  "are filled).\n",
          .run = CmdCaption },
        { .name = "sort",
          .arguments = { kDocumentArgument },
          .groups = { { .heading = "Options",
                        .synopsis = {},
                        .options = { { "--by", "name|natural|date", "what the order goes by (name, the default)", Completion::choice },
                                     { "--ascending", "", "A before a before b (the default)" },
                                     { "--descending", "", "b before a before A, even with --ascending" } } } },
          .rules = {},
          .help = "Sorts the pictures. By name (the default): by image path, byte by byte\n"
                  "(upper case before lower case). By natural: as people count, digits as\n"
                  "numbers (IMG_2 before IMG_10), case and accents folded by the locale's\n"
                  "collation (LC_ALL, LC_COLLATE, LANG), then byte by byte. By date: by the\n"
                  "date taken (EXIF DateTimeOriginal, else the date it was created, else the\n"
                  "file's time), pictures without one last; ties go by name. Pictures that\n"
                  "still tie keep their order.\n",
          .run = CmdSort },
        { .name = "change-path",
          .arguments = { kDocumentArgument, { "ORIGINAL", Completion::folder }, { "NEW", Completion::folder } },
          .groups = {},
          .rules = {},
          .help = "Moves every file path of the document (pages, style sheet, icons,\n"
                  "pictures) that is the folder ORIGINAL or lies inside it to the folder NEW,\n"
                  "e.g. after the folder was moved: with ORIGINAL trip, trip/a.jpg becomes\n"
                  "NEW/a.jpg, while trip-2019/b.jpg and photos/trip/c.jpg stay as they are.\n"
                  "Both are made absolute against the current folder; neither may be empty.\n"
                  "The title, the introduction and the captions are never changed.\n",
          .run = CmdChangePath },
        { .name = "show",
          .arguments = { kDocumentArgument },
          .groups = { { .heading = "Options",
                        .synopsis = {},
                        .options = { { "--metadata", "",
                                       "adds each picture's date taken (dateTaken, and dateTakenFrom: taken, "
                                       "created, file or none) and the title its metadata gives (metadataTitle)" } } } },
          .rules = {},
          .help = "Prints the document as JSON.\n",
          .run = CmdShow },
    };
}
