#pragma once

#include "framework/Object.h"

#include <string>

// One photograph of the gallery: its image path and its caption.
class CPictureInfo : public CObject
{
    DECLARE_SERIAL(CPictureInfo)

public:
    CPictureInfo() = default;
    CPictureInfo(const CPictureInfo& other) = delete;
    // The only copying operation: path first, then caption.
    CPictureInfo& operator=(const CPictureInfo& other);
    ~CPictureInfo() override = default;

    void Serialize(CArchive& ar) override;

    std::string m_strFileName;
    std::string m_strCaption;
};
