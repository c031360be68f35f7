/*
 * Copies a picture's path and caption, and stores or loads both through one method, by the
 * archive's direction.
 */
#include "model/PictureInfo.h"

#include "framework/Archive.h"

IMPLEMENT_SERIAL(CPictureInfo, VERSIONABLE_SCHEMA | 0)

CPictureInfo& CPictureInfo::operator=(const CPictureInfo& other)
{
    if (this != &other) {
        m_strFileName = other.m_strFileName;
        m_strCaption = other.m_strCaption;
    }
    return *this;
}

void CPictureInfo::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Loading reads in this same order: swapping the two writes alone would exchange path and
        // caption.
        ar.WriteString(m_strFileName);
        ar.WriteString(m_strCaption);
    } else {
        // Every schema of a picture holds the same two strings.
        (void)ar.GetObjectSchema();
        m_strFileName = ar.ReadString();
        m_strCaption = ar.ReadString();
    }
}
