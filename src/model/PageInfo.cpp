#include "model/PageInfo.h"

#include "framework/Archive.h"

IMPLEMENT_SERIAL(CPageInfo, VERSIONABLE_SCHEMA | 2)

CPageInfo::~CPageInfo()
{
    for (auto& picture : m_pictures)
        picture.reset();
    m_pictures.clear();
}

void CPageInfo::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteString(m_strHtmlFile);
        ar.WriteString(m_strStyleSheet);
        ar.WriteString(m_strTitle);
        ar.WriteString(m_strIntroduction);
        ar.WriteString(m_strLeftIcon);
        ar.WriteString(m_strRightIcon);
        ar.WriteString(m_strHomeIcon);
        ar.WriteString(m_strBigHtmlFile);
        ar.WriteCount(m_pictures.size());
        // The array holds no record twice: each is written once, as new.
        for (const auto& picture : m_pictures)
            ar.WriteNewObject(picture.get());
        return;
    }

    // Everything is read aside first and taken over only once the whole
    // record was read: a failed read leaves the record as it was.
    const std::uint32_t schema = ar.GetObjectSchema();
    std::string htmlFile = ar.ReadString();
    std::string styleSheet = ar.ReadString();
    std::string title = ar.ReadString();
    std::string introduction = ar.ReadString();
    std::string leftIcon, rightIcon, homeIcon;
    if (schema >= 1) {
        leftIcon = ar.ReadString();
        rightIcon = ar.ReadString();
        homeIcon = ar.ReadString();
    }
    std::string bigHtmlFile = m_strBigHtmlFile;
    if (schema >= 2)
        bigHtmlFile = ar.ReadString();

    // The count comes from the file: reserve only what the bytes left could
    // hold (a picture takes at least four), so a huge count in a small file
    // ends at the end of the file instead of in a huge allocation.
    const std::uint64_t count = ar.ReadCount();
    const std::uint64_t plausible = ar.BytesRemaining() / 4;
    std::vector<std::unique_ptr<CPictureInfo>> pictures;
    pictures.reserve(static_cast<std::size_t>(count < plausible ? count : plausible));
    for (std::uint64_t i = 0; i < count; ++i) {
        std::unique_ptr<CObject> object = ar.ReadNewObject(RUNTIME_CLASS(CPictureInfo));
        pictures.emplace_back(static_cast<CPictureInfo*>(object.release()));
    }

    m_pictures.reserve(m_pictures.size() + pictures.size()); // the last step that can fail
    m_strHtmlFile = std::move(htmlFile);
    m_strStyleSheet = std::move(styleSheet);
    m_strTitle = std::move(title);
    m_strIntroduction = std::move(introduction);
    m_strLeftIcon = std::move(leftIcon);
    m_strRightIcon = std::move(rightIcon);
    m_strHomeIcon = std::move(homeIcon);
    m_strBigHtmlFile = std::move(bigHtmlFile);
    for (auto& picture : pictures)
        m_pictures.push_back(std::move(picture));
}
