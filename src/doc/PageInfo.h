#pragma once

#include "framework/Object.h"
#include "doc/PictureInfo.h"

#include <memory>
#include <string>
#include <vector>

// The gallery as a whole: eight page strings and the pictures in page order.
// It owns its pictures; the array never holds a null entry or one record
// twice.
class CPageInfo : public CObject
{
    DECLARE_SERIAL(CPageInfo)

public:
    CPageInfo() = default;
    CPageInfo(const CPageInfo&) = delete;
    CPageInfo& operator=(const CPageInfo&) = delete;
    // Destroys the pictures first to last.
    ~CPageInfo() override;

    void Serialize(CArchive& ar) override;

    int GetPictureCount() const { return static_cast<int>(m_pictures.size()); }
    CPictureInfo& Picture(int i) { return *m_pictures[static_cast<std::size_t>(i)]; }
    const CPictureInfo& Picture(int i) const { return *m_pictures[static_cast<std::size_t>(i)]; }

    std::string m_strHtmlFile;
    std::string m_strStyleSheet;
    std::string m_strTitle;
    std::string m_strIntroduction;
    std::string m_strLeftIcon;
    std::string m_strRightIcon;
    std::string m_strHomeIcon;
    std::string m_strBigHtmlFile;
    std::vector<std::unique_ptr<CPictureInfo>> m_pictures;
};
