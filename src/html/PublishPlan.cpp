#include "PublishPlan.h"

#include "PageInfo.h"
#include "PathRules.h"
#include "PublishReport.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>

namespace {

struct Identity
{
    std::string normal; // absolute and lexically normal
    std::optional<std::pair<dev_t, ino_t>> inode;
};

// Relative paths are resolved against the current folder, as the file
// calls resolve them.
std::string NormalPath(const std::string& path, const std::filesystem::path& currentFolder)
{
    std::filesystem::path full(path);
    if (!full.is_absolute())
        full = currentFolder / full;
    std::string normal = full.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

std::string Capitalised(std::string text)
{
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

const char* WhatStandsThere(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "something that is not a file";
}

// The files a run touches, each under the role it plays, so that a clash
// can name both files.
class FileRegister
{
public:
    struct Entry
    {
        std::string role; // "the picture /p/a.jpg"
        std::string path;
        bool isPage;
    };

    // The entry already registered as the same file, or null.
    const Entry* Find(const Identity& id) const
    {
        if (const auto it = m_byPath.find(id.normal); it != m_byPath.end())
            return &m_entries[it->second];
        if (id.inode) {
            if (const auto it = m_byInode.find(*id.inode); it != m_byInode.end())
                return &m_entries[it->second];
        }
        return nullptr;
    }

    void Add(const Identity& id, Entry entry)
    {
        const std::size_t index = m_entries.size();
        m_entries.push_back(std::move(entry));
        m_byPath.emplace(id.normal, index);
        if (id.inode)
            m_byInode.emplace(*id.inode, index);
    }

private:
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, std::size_t> m_byPath;
    std::map<std::pair<dev_t, ino_t>, std::size_t> m_byInode;
};

class Planner
{
public:
    Planner(const CPageInfo& page, CPublishReport& report) : m_page(page), m_report(report)
    {
        std::error_code ec;
        m_currentFolder = std::filesystem::current_path(ec);
    }

    std::vector<PlannedPage> Run(const std::string& documentPath)
    {
        if (!documentPath.empty())
            AddInput(documentPath, "the document " + documentPath, false);
        AddInput(m_page.m_strStyleSheet, "the style sheet " + m_page.m_strStyleSheet, true);
        AddInput(m_page.m_strLeftIcon, "the left icon " + m_page.m_strLeftIcon, true);
        AddInput(m_page.m_strRightIcon, "the right icon " + m_page.m_strRightIcon, true);
        AddInput(m_page.m_strHomeIcon, "the home icon " + m_page.m_strHomeIcon, true);
        for (const auto& picture : m_page.m_pictures) {
            const std::string& path = picture->m_strFileName;
            m_pictureIds.push_back(AddInput(path, "the picture " + path, true));
            const std::string thumbnail = ThumbnailFile(path);
            AddInput(thumbnail, "the thumbnail " + thumbnail + " of " + path, true);
        }

        AddPage(PlannedPage::Kind::gallery, -1, m_page.m_strHtmlFile, "the gallery page " + m_page.m_strHtmlFile);
        if (!m_page.m_strBigHtmlFile.empty())
            AddPage(PlannedPage::Kind::allImages, -1, m_page.m_strBigHtmlFile,
                    "the all-images page " + m_page.m_strBigHtmlFile);
        const std::vector<bool> listedLater = ListedLater();
        for (int i = 0; i < m_page.GetPictureCount(); ++i) {
            if (listedLater[static_cast<std::size_t>(i)])
                continue;
            const std::string& picture = m_page.Picture(i).m_strFileName;
            const std::string path = SlidePageFile(picture);
            AddPage(PlannedPage::Kind::slide, i, path, "the slide page " + path + " of " + picture);
        }
        return std::move(m_pages);
    }

private:
    std::string Normal(const std::string& path) const { return NormalPath(path, m_currentFolder); }

    Identity IdentityOf(const std::string& path, const struct stat* st) const
    {
        Identity id { Normal(path), std::nullopt };
        if (st)
            id.inode = std::make_pair(st->st_dev, st->st_ino);
        return id;
    }

    // Whether each entry's picture is one file with a later entry's.
    std::vector<bool> ListedLater() const
    {
        const std::size_t count = m_page.m_pictures.size();
        std::vector<bool> later(count, false);
        std::unordered_map<std::string, std::size_t> byPath;
        std::map<std::pair<dev_t, ino_t>, std::size_t> byInode;
        for (std::size_t i = count; i-- > 0;) {
            const auto& id = m_pictureIds[i];
            if (byPath.contains(id.normal) || (id.inode && byInode.contains(*id.inode))) {
                later[i] = true;
                continue;
            }
            byPath.emplace(id.normal, i);
            if (id.inode)
                byInode.emplace(*id.inode, i);
        }
        return later;
    }

    Identity AddInput(const std::string& path, std::string role, bool warnIfMissing)
    {
        struct stat st {};
        const bool exists = !path.empty() && ::stat(path.c_str(), &st) == 0;
        Identity id = IdentityOf(path, exists ? &st : nullptr);
        if (warnIfMissing && !(exists && S_ISREG(st.st_mode))) {
            m_report.Add({ DiagnosticKind::missingInput, { path }, exists ? "not a file" : "missing",
                           Capitalised(role) + (exists ? " is not a file." : " does not exist.") });
        }
        if (!m_inputs.Find(id))
            m_inputs.Add(id, { std::move(role), path, false });
        return id;
    }

    void AddPage(PlannedPage::Kind kind, int picture, const std::string& path, const std::string& role)
    {
        PlannedPage planned { kind, picture, path, PlannedPage::Existing::none, 0 };
        struct stat st {};
        bool exists = ::lstat(path.c_str(), &st) == 0;
        if (exists) {
            if (S_ISREG(st.st_mode)) {
                planned.existing = PlannedPage::Existing::regularFile;
                planned.size = static_cast<std::uint64_t>(st.st_size);
            } else if (S_ISLNK(st.st_mode)) {
                planned.existing = PlannedPage::Existing::symbolicLink;
                // What the link leads to, if anything, decides whether the
                // page would stand in for a file the gallery needs.
                exists = ::stat(path.c_str(), &st) == 0;
            } else {
                planned.existing = PlannedPage::Existing::other;
                Conflict({ path }, Capitalised(role) + " would replace " + WhatStandsThere(st.st_mode) + ".");
                return;
            }
        }
        const Identity id = IdentityOf(path, exists ? &st : nullptr);
        if (const auto* input = m_inputs.Find(id)) {
            std::string text = Capitalised(role);
            if (planned.existing == PlannedPage::Existing::symbolicLink && Normal(input->path) != id.normal)
                text += " would replace a link to " + input->role + ".";
            else if (Normal(input->path) != id.normal)
                text += " would overwrite " + input->role + " (they are one file).";
            else
                text += " would overwrite " + input->role + ".";
            Conflict({ path, input->path }, std::move(text));
            return;
        }
        if (const auto* other = m_targets.Find(id)) {
            Conflict({ other->path, path }, Capitalised(other->role) + " and " + role + " are one file.");
            return;
        }
        m_targets.Add(id, { role, path, true });
        m_pages.push_back(std::move(planned));
    }

    void Conflict(std::vector<std::string> files, std::string text)
    {
        m_report.Add({ DiagnosticKind::conflict, std::move(files), "a page would harm a file", std::move(text) });
    }

    const CPageInfo& m_page;
    CPublishReport& m_report;
    std::filesystem::path m_currentFolder;
    FileRegister m_inputs;
    FileRegister m_targets;
    std::vector<Identity> m_pictureIds;
    std::vector<PlannedPage> m_pages;
};

} // namespace

std::vector<PlannedPage> PlanPublishing(const CPageInfo& page, const std::string& documentPath,
                                        CPublishReport& report)
{
    return Planner(page, report).Run(documentPath);
}
