// Re-exports killed at every file call, each in a child process of its own,
// which this test process starts before it ever starts libvips (a child of
// a process with libvips' threads would wait for them for ever). After
// each, pictures are taken out and one is put back: the site then holds
// exactly what a clean export makes, and nothing the killed run left.

#include "site/SiteExport.h"

#include "CacheHomeScope.h"
#include "FaultPlan.h"
#include "TempDir.h"
#include "model/PageInfo.h"
#include "doc/StarterSite.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every file of the site by its name inside it, with its bytes; the
// manifest, which holds the files' times, by the kinds and names it lists.
std::map<std::string, std::string> ContentsOf(const fs::path& site)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(site)) {
        if (entry.is_directory())
            continue;
        const std::string name = fs::relative(entry.path(), site).string();
        std::string bytes = ReadFileBytes(entry.path().string());
        if (name == kExportManifest) {
            std::string listed;
            for (std::size_t at = bytes.find('\n') + 1; at < bytes.size();) {
                const std::size_t end = bytes.find('\n', at);
                const std::string line = bytes.substr(at, end - at);
                listed += line.substr(0, line.find('\t')) + " " + line.substr(line.rfind('\t') + 1) + "\n";
                at = end + 1;
            }
            bytes = listed;
        }
        contents[name] = std::move(bytes);
    }
    return contents;
}

} // namespace

TEST(ExportKill, AReExportKilledAtAnyFileCallLeavesNothingOfItsOwnBehind)
{
    TempDir dir;
    TempDir cache;
    const CacheHomeScope cacheHome { cache };
    const std::string a = dir / "photos/a.jpg", b = dir / "photos/b.jpg", c = dir / "photos/c.png";
    ASSERT_EQ(RunInChild([&] {
                  if (VIPS_INIT("export_kill") != 0)
                      throw std::runtime_error("libvips did not start");
                  fs::create_directories(dir / "photos");
                  double shade = 30;
                  for (const std::string& picture : { a, b, c }) {
                      vips::VImage::black(64, 48, vips::VImage::option()->set("bands", 3))
                          .new_from_image(std::vector<double> { shade, 120, 200 })
                          .cast(VIPS_FORMAT_UCHAR)
                          .write_to_file((picture + "[strip]").c_str());
                      shade += 80;
                  }
              }),
              0);

    CPageInfo page;
    const std::string style = dir / "style";
    ASSERT_TRUE(fs::create_directories(style));
    WriteStarterFiles(style);
    page.m_strHtmlFile = dir / "published/index.html";
    FillEmptyStarterFields(page, style);
    page.m_strBigHtmlFile = dir / "published/all.html";
    const auto showing = [&](const std::vector<std::string>& pictures, const char* title) {
        page.m_strTitle = title;
        page.m_pictures.clear();
        for (const std::string& picture : pictures) {
            auto info = std::make_unique<CPictureInfo>();
            info->m_strFileName = picture;
            info->m_strCaption = std::string(fs::path(picture).filename());
            page.m_pictures.push_back(std::move(info));
        }
    };
    // 0 when the export ended well, SIGKILL when killed at its killAt-th
    // file call.
    const auto exportTo = [&](const std::string& site, const ExportOptions& options, int killAt = 0) {
        return RunInChild(
            [&] {
                const PublishResult result = ExportSite(page, site, options);
                if (result.status != PublishStatus::ok) {
                    for (const Diagnostic& d : result.diagnostics)
                        std::fprintf(stderr, "%s\n", d.text.c_str());
                    throw std::runtime_error("the export did not end well");
                }
            },
            killAt);
    };
    // The earlier export made every picture and page otherwise.
    ExportOptions earlier;
    earlier.webSize = 32;
    earlier.thumbSize = 16;
    ExportOptions later;
    ExportOptions oneAtATime; // so the nth call is the same call on every run
    oneAtATime.threads = 1;

    const std::string clean = dir / "clean";
    showing({ a, c }, "Later");
    ASSERT_EQ(exportTo(clean, later), 0);
    const std::map<std::string, std::string> cleanSite = ContentsOf(clean);

    const std::string site = dir / "site";
    bool ended = false;
    int nth = 1;
    for (; nth < 500 && !ended; ++nth) {
        SCOPED_TRACE("killed at call " + std::to_string(nth));
        fs::remove_all(site);
        showing({ a, b, c }, "Earlier");
        ASSERT_EQ(exportTo(site, earlier), 0);
        showing({ a, b, c }, "Later");
        const int killed = exportTo(site, oneAtATime, nth);
        ended = killed == 0;
        if (!ended) {
            ASSERT_EQ(killed, SIGKILL);
        }
        // b and c taken out, then c put back.
        showing({ a }, "Later");
        ASSERT_EQ(exportTo(site, later), 0);
        showing({ a, c }, "Later");
        ASSERT_EQ(exportTo(site, later), 0);
        const std::map<std::string, std::string> now = ContentsOf(site);
        std::vector<std::string> names, cleanNames;
        for (const auto& [name, bytes] : now)
            names.push_back(name);
        for (const auto& [name, bytes] : cleanSite)
            cleanNames.push_back(name);
        EXPECT_EQ(names, cleanNames);
        for (const auto& [name, bytes] : cleanSite)
            EXPECT_TRUE(now.contains(name) && now.at(name) == bytes) << name << " is not as a clean export makes it";
    }
    EXPECT_TRUE(ended) << "the export was killed at every call it made";
    RecordProperty("kill_points", nth - 2);
}
