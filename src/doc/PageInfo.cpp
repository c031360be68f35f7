#include "PageInfo.h"

#include "Archive.h"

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

    const std::uint32_t schema = ar.GetObjectSchema();
    m_strHtmlFile = ar.ReadString();
    m_strStyleSheet = ar.ReadString();
    m_strTitle = ar.ReadString();
    m_strIntroduction = ar.ReadString();
    if (schema >= 1) {
        m_strLeftIcon = ar.ReadString();
        m_strRightIcon = ar.ReadString();
        m_strHomeIcon = ar.ReadString();
    } else {
        m_strLeftIcon.clear();
        m_strRightIcon.clear();
        m_strHomeIcon.clear();
    }
    if (schema >= 2)
        m_strBigHtmlFile = ar.ReadString();

    // The count comes from the file: reserve only what the bytes left could
    // hold (a picture takes at least four), so a huge count in a small file
    // ends at the end of the file instead of in a huge allocation.
    const std::uint64_t count = ar.ReadCount();
    const std::uint64_t plausible = ar.BytesRemaining() / 4;
    m_pictures.reserve(static_cast<std::size_t>(count < plausible ? count : plausible));
    for (std::uint64_t i = 0; i < count; ++i) {
        std::unique_ptr<CObject> object = ar.ReadNewObject(RUNTIME_CLASS(CPictureInfo));
        m_pictures.emplace_back(static_cast<CPictureInfo*>(object.release()));
    }
}
