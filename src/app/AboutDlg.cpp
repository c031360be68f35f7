/*
 * Builds the About box once, in its constructor, as an icon, fixed texts, a release line put
 * together at run time and the OK button. The object names given on the way let each text and the
 * button be found by name.
 */
#include "app/AboutDlg.h"

#include "LumigroveVersion.h"
#include "framework/UiServices.h"
#include "imaging/ThumbnailMaker.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

QString ReleaseLine()
{
    const std::string images = ImageLibraryVersion();
    // All three values go in with one call, so a percent sign inside one of them is not taken for
    // a placeholder. qVersion() gives the Qt that is running.
    return QStringLiteral("Release %1 (%2, Qt %3)")
        .arg(QString::fromLatin1(kLumigroveVersion),
             images.empty() ? QStringLiteral("libvips not loaded") : QString::fromStdString(images),
             QString::fromLatin1(qVersion()));
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* pParent)
    : CDialog(QStringLiteral("About Lumigrove"), 235, 55, pParent)
{
    auto* icon = new QLabel(TemplatePage());
    Place(icon, 11, 17, 20, 20);
    // The label may not come out square in pixels, so the shorter side sizes the icon and nothing
    // is cut off.
    const int side = std::min(icon->width(), icon->height());
    icon->setPixmap(QIcon(QStringLiteral(":/icons/app.svg")).pixmap(QSize(side, side), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);

    AddStatic(QStringLiteral("Lumigrove Version 1-11"), 40, 10, 119, 8)->setObjectName(QStringLiteral("Version"));
    AddStatic(QStringLiteral("Photo galleries for the web"), 40, 25, 119, 8)->setObjectName(QStringLiteral("Tagline"));
    // What a bug report needs: the release the package carries, and the
    // libraries as they run, which may be newer than the build saw.
    AddStatic(ReleaseLine(), 40, 40, 188, 8)->setObjectName(QStringLiteral("Release"));
    AddButton(IDOK, QStringLiteral("OK"), 178, 7, 50, 14, true)->setObjectName(QStringLiteral("OK"));
}

CAboutDlg::~CAboutDlg() = default;
