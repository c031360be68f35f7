#pragma once

#include "framework/Archive.h"
#include "Bytes.h"
#include "framework/File.h"
#include "doc/LumigroveDoc.h"
#include "RecordingUi.h"
#include "TempDir.h"

#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Everything a document holds, in a form tests can compare and print.
struct DocContents
{
    // html, style sheet, title, introduction, left, right, home, big html
    std::array<std::string, 8> fields;
    std::vector<std::pair<std::string, std::string>> pictures {}; // path, caption

    bool operator==(const DocContents&) const = default;
};

inline void PrintTo(const DocContents& c, std::ostream* os)
{
    *os << "{fields:";
    for (const auto& f : c.fields)
        *os << " [" << f << "]";
    *os << "; pictures:";
    for (const auto& [path, caption] : c.pictures)
        *os << " [" << path << " | " << caption << "]";
    *os << "}";
}

inline DocContents ContentsOf(const CLumigroveDoc& doc)
{
    DocContents c;
    c.fields = { doc.GetHtmlFile(),  doc.GetStyleSheet(), doc.GetPageTitle(), doc.GetIntroduction(),
                 doc.GetLeftIcon(),  doc.GetRightIcon(),  doc.GetHomeIcon(),  doc.GetBigHtmlFile() };
    for (int i = 0; i < doc.GetPictureCount(); ++i)
        c.pictures.emplace_back(doc.GetPictureFileName(i), doc.GetPictureCaption(i));
    return c;
}

// The example document of the file format and its 114 bytes.
inline void FillExample(CLumigroveDoc& doc)
{
    doc.SetHtmlFile("C:\\g\\index.html");
    doc.SetStyleSheet("C:\\g\\s.css");
    doc.SetPageTitle("Trip");
    doc.SetBigHtmlFile("C:\\g\\big.html");
    doc.AddPicture("C:\\p\\1.jpg");
    doc.SetPictureCaption(0, "Sea");
    doc.AddPicture("C:\\p\\2.jpg");
}

// Big enough that the archive writes and reads it in several buffers, so a
// fault or a kill can strike in the middle of the file as well as at its ends.
inline void FillLarge(CLumigroveDoc& doc, const std::string& caption, int pictures = 4000)
{
    doc.SetHtmlFile("/site/index.html");
    doc.SetStyleSheet("/site/style.css");
    doc.SetIcons("/site/l.png", "/site/r.png", "/site/h.png");
    for (int i = 0; i < pictures; ++i) {
        doc.AddPicture("/photos/2026/summer/picture-" + std::to_string(i) + ".jpg");
        doc.SetPictureCaption(i, caption + " " + std::to_string(i));
    }
}

inline DocContents ExampleContents()
{
    return { { "C:\\g\\index.html", "C:\\g\\s.css", "Trip", "", "", "", "", "C:\\g\\big.html" },
             { { "C:\\p\\1.jpg", "Sea" }, { "C:\\p\\2.jpg", "" } } };
}

inline std::string Example114()
{
    return Hex("FF FF 02 00 09 00 43 50 61 67 65 49 6E 66 6F"
               "0F 43 3A 5C 67 5C 69 6E 64 65 78 2E 68 74 6D 6C"
               "0A 43 3A 5C 67 5C 73 2E 63 73 73"
               "04 54 72 69 70"
               "00 00 00 00"
               "0D 43 3A 5C 67 5C 62 69 67 2E 68 74 6D 6C"
               "02 00"
               "FF FF 00 00 0C 00"
               "43 50 69 63 74 75 72 65 49 6E 66 6F"
               "0A 43 3A 5C 70 5C 31 2E 6A 70 67"
               "03 53 65 61"
               "02 80"
               "0A 43 3A 5C 70 5C 32 2E 6A 70 67"
               "00");
}

// The class record that starts every document of the current schema.
inline std::string PageRecord(std::uint16_t schema = 2)
{
    return Hex("FF FF") + LeWord(schema) + Hex("09 00") + "CPageInfo";
}

inline std::string PictureRecord()
{
    return Hex("FF FF 00 00 0C 00") + "CPictureInfo";
}

// Opens bytes as a document file the way File Open does.
inline bool OpenBytes(CLumigroveDoc& doc, const TempDir& dir, const std::string& bytes)
{
    const std::string path = dir / "doc.lgf";
    WriteFileBytes(path, bytes);
    return doc.OnOpenDocument(path);
}

// Reads bytes straight through the document's Serialize, so a test sees the
// archive error itself and can read into a document that is not empty.
inline void LoadInto(CLumigroveDoc& doc, const TempDir& dir, const std::string& bytes)
{
    const std::string path = dir / "raw.lgf";
    WriteFileBytes(path, bytes);
    CFile file(path, CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    doc.Serialize(ar);
}

// Saves the document the way File Save does and returns the file's bytes.
inline std::string SaveToBytes(CLumigroveDoc& doc, const TempDir& dir)
{
    const std::string path = dir / "saved.lgf";
    if (!doc.OnSaveDocument(path))
        return "<save failed>";
    return ReadFileBytes(path);
}
