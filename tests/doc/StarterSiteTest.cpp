/*
 * Runs ApplyStarterSite on documents and folders in temporary directories and compares the
 * document's fields, the reported or thrown paths and the bytes on disk with what is expected. The
 * first two tests are tables: a row prepares the folder, loads a document, puts a fault hook
 * around the call and then checks the outcome. Expected bytes come from the sample directory
 * through Sample. The last test reads StarterFiles() directly and uses libvips to compare the
 * icons with the size in the sample style sheet.
 */
#include "DocFixtures.h"
#include "framework/Exceptions.h"
#include "FaultHookScope.h"
#include "doc/StarterSite.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <regex>

namespace {

namespace fs = std::filesystem;

// The order counts: result.written is compared as a vector, and the failure rows expect files that
// come before the failing one to remain. index.html is absent because the starter sets that field
// without a file being reported as written.
const std::vector<std::string> kStarterNames = { "style.css", "icons/left.svg", "icons/right.svg", "icons/home.svg" };

std::string Sample(const std::string& name)
{
    return ReadFileBytes(std::string(LUMIGROVE_SAMPLE_DIR) + "/" + name);
}

// html, style sheet, title, introduction, left, right, home, big html
using Fields = std::array<std::string, 8>;

// Clears the modified flag last, after the setters, so that a set flag later on can be put down to
// ApplyStarterSite.
void Load(CLumigroveDoc& doc, const Fields& f)
{
    doc.SetHtmlFile(f[0]);
    doc.SetStyleSheet(f[1]);
    doc.SetPageTitle(f[2]);
    doc.SetIntroduction(f[3]);
    doc.SetIcons(f[4], f[5], f[6]);
    doc.SetBigHtmlFile(f[7]);
    doc.SetModifiedFlag(false);
}

std::vector<std::string> Under(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(folder + "/" + name);
    return paths;
}

TEST(StarterSiteTest, FillsOnlyEmptyFieldsAndNeverReplacesAFile)
{
    const Fields empty {};
    const Fields partly { "/srv/g/index.html", "", "Summer", "At the coast.", "/srv/g/l.gif", "", "", "" };
    const Fields full { "/srv/g/index.html", "/srv/g/s.css", "T", "I", "/srv/g/l.gif", "/srv/g/r.gif", "/srv/g/h.gif",
                        "/srv/g/big.html" };
    // What the starter gives each field, under the folder "S".
    const Fields starter { "S/index.html", "S/style.css", "", "", "S/icons/left.svg", "S/icons/right.svg",
                           "S/icons/home.svg", "" };
    // Has to differ from the sample's style.css and icons, or an overwritten file would pass for a
    // kept one.
    const std::string otherBytes = "body { color: red }\n";

    const struct {
        const char* what;
        std::string folder; // under the test's folder; made as needed
        Fields before;
        Fields after; // "S" stands for the folder
        std::function<void(const std::string& folder)> prepare;
        // Returns 0 to let the operation go ahead, or an errno value to make it fail.
        CFile::FaultHook hook;
        std::vector<std::string> kept;
    } cases[] = {
        { "empty document, nested folder missing", "a/b/site", empty, starter, {}, {}, {} },
        { "some fields set", "site", partly,
          { "/srv/g/index.html", "S/style.css", "Summer", "At the coast.", "/srv/g/l.gif", "S/icons/right.svg",
            "S/icons/home.svg", "" },
          {}, {}, {} },
        { "every field set", "site", full, full, {}, {}, {} },
        { "style.css already there with other bytes", "site", empty, starter,
          [&](const std::string& folder) {
              fs::create_directories(folder);
              WriteFileBytes(folder + "/style.css", otherBytes);
          },
          {}, { "style.css" } },
        { "folder there, icons folder missing", "site", empty, starter,
          [](const std::string& folder) { fs::create_directories(folder); }, {}, {} },
        { "a symbolic link where an icon goes", "site", empty, starter,
          [](const std::string& folder) {
              fs::create_directories(folder + "/icons");
              // The link dangles: its target is not created, so a write that followed it would
              // make elsewhere.svg appear.
              fs::create_symlink(folder + "/elsewhere.svg", folder + "/icons/home.svg");
          },
          {}, { "icons/home.svg" } },
        // Another program makes the file between the look and the write.
        { "a file appears just before it is written", "site", empty, starter, {},
          [&](CFile::Op op, const std::string& path) {
              // The file is planted while the name is still free, and the 0 below lets the open go
              // on and meet it. A check made before the open can't notice this file, so the open
              // itself has to refuse an existing one for the row to pass.
              if (op == CFile::Op::open && path.ends_with("/icons/left.svg") && !fs::exists(path))
                  WriteFileBytes(path, otherBytes);
              return 0;
          },
          { "icons/left.svg" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir / c.folder;
        // An empty std::function tests false; calling it would throw std::bad_function_call.
        if (c.prepare)
            c.prepare(folder);
        CLumigroveDoc doc;
        Load(doc, c.before);

        StarterSiteResult result;
        {
            FaultHookScope faults(c.hook);
            result = ApplyStarterSite(doc, folder);
        }

        // Puts the real folder in place of the "S": with the folder /tmp/x/site, "S/style.css"
        // loses its first character and becomes /tmp/x/site/style.css. The test is for "S/", so
        // the title "Summer" stays as it is.
        Fields expected = c.after;
        for (std::string& field : expected)
            if (field.starts_with("S/"))
                field = folder + field.substr(1);
        EXPECT_EQ(ContentsOf(doc).fields, expected);
        // With every field set, nothing in the document changes and the flag must stay clear,
        // although that row still expects all the starter files to be written.
        EXPECT_EQ(doc.IsModified(), expected != c.before);

        // Whatever is not kept must be written, in starter order: with style.css kept, that leaves
        // the left, right and home icons.
        std::vector<std::string> written;
        for (const std::string& name : kStarterNames)
            if (std::find(c.kept.begin(), c.kept.end(), name) == c.kept.end())
                written.push_back(name);
        EXPECT_EQ(result.written, Under(folder, written));
        EXPECT_EQ(result.kept, Under(folder, c.kept));
        // Written files are the sample's to the byte; kept ones are untouched.
        for (const std::string& name : written)
            EXPECT_EQ(ReadFileBytes(folder + "/" + name), Sample(name)) << name;
        for (const std::string& name : c.kept) {
            // is_symlink looks at the link itself, while exists follows it. Had the link been
            // replaced by a regular file, the other branch would run and fail on the bytes.
            if (fs::is_symlink(folder + "/" + name)) {
                EXPECT_FALSE(fs::exists(folder + "/elsewhere.svg")) << "written through the link";
            } else {
                EXPECT_EQ(ReadFileBytes(folder + "/" + name), otherBytes) << name;
            }
        }
    }
}

// A file that cannot be written is the caller's error, named; the document
// stays as it was, the files written before stay whole, and nothing half
// written is left to be kept by the next run.
TEST(StarterSiteTest, AFileThatCannotBeWrittenIsReportedAndLeavesNoPart)
{
    const struct {
        const char* what;
        std::function<void(const std::string& folder)> prepare;
        CFile::FaultHook hook;
        std::string failing; // under the folder, "" for the folder itself
        int error;
        // Follows from the writing order. When right.svg fails, style.css and left.svg are
        // complete, the partial right.svg must be gone and home.svg is not reached. When the close
        // of style.css fails, the file must go too, even though its writes succeeded.
        std::vector<std::string> left; // starter files there afterwards
    } cases[] = {
        { "the folder is a regular file", [](const std::string& folder) { WriteFileBytes(folder, "x"); }, {}, "",
          ENOTDIR, {} },
        { "the icons folder is a regular file",
          [](const std::string& folder) {
              fs::create_directories(folder);
              WriteFileBytes(folder + "/icons", "x");
          },
          {}, "icons", ENOTDIR, { "style.css" } },
        { "the disk fills while an icon is written", {},
          [](CFile::Op op, const std::string& path) { return op == CFile::Op::write && path.ends_with("/right.svg") ? ENOSPC : 0; },
          "icons/right.svg", ENOSPC, { "style.css", "icons/left.svg" } },
        { "closing the style sheet fails", {},
          [](CFile::Op op, const std::string& path) { return op == CFile::Op::close && path.ends_with("/style.css") ? EIO : 0; },
          "style.css", EIO, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir / "site";
        if (c.prepare)
            c.prepare(folder);
        CLumigroveDoc doc;
        // Leaves the style sheet and icon fields empty, so a field filled in before the failure
        // would show up in the comparison with before.
        Load(doc, { "/srv/g/index.html", "", "", "", "", "", "", "" });
        const DocContents before = ContentsOf(doc);
        {
            FaultHookScope faults(c.hook);
            try {
                ApplyStarterSite(doc, folder);
                // Reached when nothing was thrown; it marks the test as failed but lets the
                // remaining checks and rows run.
                ADD_FAILURE() << "no error";
            } catch (const CFileException& e) {
                EXPECT_EQ(e.m_strFileName, c.failing.empty() ? folder : folder + "/" + c.failing);
                EXPECT_EQ(e.m_lOsError, c.error);
            }
        }
        EXPECT_EQ(ContentsOf(doc), before);
        EXPECT_FALSE(doc.IsModified());
        // In the first row the folder is itself a regular file, so there is nothing beneath it to
        // look for.
        for (const std::string& name : kStarterNames) {
            const bool left = std::find(c.left.begin(), c.left.end(), name) != c.left.end();
            if (left) {
                EXPECT_EQ(ReadFileBytes(folder + "/" + name), Sample(name)) << name;
            } else if (fs::is_directory(folder)) {
                EXPECT_FALSE(fs::exists(folder + "/" + name)) << name;
            }
        }
    }
}

// The icons are drawings that know their size: under a style sheet that
// gives them none they show as large as the starter style shows them
// (an SVG without one would fill its line), and their viewBox lets a
// browser scale the drawing with the box instead of cropping it.
TEST(StarterSiteTest, TheIconsAreDrawingsOfTheSizeTheStyleShowsThem)
{
    ASSERT_EQ(VIPS_INIT("doc_tests"), 0);
    const std::string css = Sample("style.css");
    std::smatch shown;
    // [^}]* keeps the match inside one rule, and \s before the property name stops max-width from
    // passing as width. The width has to come before the height, both in whole pixels. Without a
    // match the groups are empty and stoi would throw, hence the ASSERT.
    ASSERT_TRUE(std::regex_search(
        css, shown, std::regex(R"(p\.LumigroveSlideNavIcons img \{[^}]*\swidth: (\d+)px;[^}]*\sheight: (\d+)px;)")));
    const int width = std::stoi(shown[1]);
    const int height = std::stoi(shown[2]);
    // The pattern contains a parenthesis followed by a quote, which would end a plain raw string,
    // so this one needs the re delimiter.
    const std::regex viewBox(R"re(<svg [^>]*viewBox="0 0 ([\d.]+) ([\d.]+)")re");

    int icons = 0;
    for (const StarterFile& file : StarterFiles()) {
        if (!file.name.starts_with("icons/"))
            continue;
        SCOPED_TRACE(file.name);
        ++icons;
        // libvips does not copy the buffer, so file.bytes must outlive icon. The loader is chosen
        // from the content, and its name then shows that the bytes were recognised as SVG.
        const vips::VImage icon = vips::VImage::new_from_buffer(file.bytes.data(), file.bytes.size(), "");
        EXPECT_EQ(icon.get_string("vips-loader"), std::string("svgload_buffer"));
        EXPECT_EQ(icon.width(), width);
        EXPECT_EQ(icon.height(), height);
        // The matches in box point into this string, so it must be a named variable that lives as
        // long as they do.
        const std::string text(file.bytes.begin(), file.bytes.end());
        std::smatch box;
        ASSERT_TRUE(std::regex_search(text, box, viewBox));
        // Compares the aspect ratios by cross-multiplying, without a division. A 24 by 24 viewBox
        // shown at 32 by 32 gives 768 on both sides; a 24 by 12 one would give 768 and 384.
        EXPECT_DOUBLE_EQ(std::stod(box[1]) * height, std::stod(box[2]) * width) << "the drawing would be distorted";
    }
    // Without this count the test would pass even if no name began with icons/ and the loop
    // checked nothing.
    EXPECT_EQ(icons, 3);
}

} // namespace
