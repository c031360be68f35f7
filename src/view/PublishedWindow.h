#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

// The small window that ends a publishing run: what was written and where
// (the presentation's summary), and the ways to look at it. When the
// desktop has no program to open a page or a folder, the window says so
// and shows the path to copy.
class CPublishedWindow : public QDialog
{
    Q_OBJECT

public:
    // summary may be empty (View Published Gallery tells only of opening);
    // bigPage is the all-images page, empty when the document has none.
    CPublishedWindow(const std::string& summary, const std::string& galleryPage, const std::string& bigPage,
                     QWidget* pParent);

    // Shows the one window, replacing an earlier one still open.
    static CPublishedWindow* ShowFor(const std::string& summary, const std::string& galleryPage,
                                     const std::string& bigPage);
    // The window after View Published Gallery could not open the page.
    static CPublishedWindow* ShowOpenFailure(const std::string& galleryPage, const std::string& bigPage);

    static constexpr const char* kObjectName = "PublishedWindow";

    // Opens path with the desktop; on failure tells of it here.
    bool Open(const std::string& path);

private:
    QLabel* m_pFailure;
    QLineEdit* m_pPath;
};
