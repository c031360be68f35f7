/*
 * Builds a fixed dialog with an icon, two lines of text and an OK button, all in the constructor.
 */
#include "app/AboutDlg.h"

#include "framework/UiServices.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* pParent)
    : CDialog(QStringLiteral("About Lumigrove"), 235, 55, pParent)
{
    auto* icon = new QLabel(TemplatePage());
    Place(icon, 11, 17, 20, 20);
    // Read after Place has sized the label; the smaller side keeps the icon square, and the pixel
    // ratio keeps it sharp on scaled screens.
    const int side = std::min(icon->width(), icon->height());
    icon->setPixmap(QIcon(QStringLiteral(":/icons/app.svg")).pixmap(QSize(side, side), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);

    AddStatic(QStringLiteral("Lumigrove Version 1-11"), 40, 10, 119, 8)->setObjectName(QStringLiteral("Version"));
    AddStatic(QStringLiteral("Photo galleries for the web"), 40, 25, 119, 8)->setObjectName(QStringLiteral("Tagline"));
    AddButton(IDOK, QStringLiteral("OK"), 178, 7, 50, 14, true)->setObjectName(QStringLiteral("OK"));
}

CAboutDlg::~CAboutDlg() = default;
