/*
 * Builds the dialog that closes a publishing run and opens pages or folders through the desktop.
 * ShowFor replaces the window remembered in g_pShown, and the buttons pass their stored path to
 * Open, which either hides the failure label and path field or fills and shows them.
 * ShowOpenFailure starts the window with those two already showing, for a gallery page the desktop
 * has just failed to open.
 */
#include "view/PublishedWindow.h"

#include "framework/Paths.h"
#include "framework/UiServices.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The window deletes itself on close and the QPointer then turns null, so a later ShowFor never
// touches a dead one.
QPointer<CPublishedWindow> g_pShown;

QString FromBytes(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

CPublishedWindow::CPublishedWindow(const std::string& summary, const std::string& galleryPage,
                                   const std::string& bigPage, QWidget* pParent)
    : QDialog(pParent)
    , m_pFailure(new QLabel)
    , m_pPath(new QLineEdit)
{
    setObjectName(QString::fromLatin1(kObjectName));
    setWindowTitle(QStringLiteral("Lumigrove"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* pLayout = new QVBoxLayout(this);
    if (!summary.empty()) {
        auto* pSummary = new QLabel(FromBytes(summary) + QLatin1Char('.'));
        pSummary->setObjectName(QStringLiteral("Summary"));
        pSummary->setWordWrap(true);
        pSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
        pLayout->addWidget(pSummary);
    }
    m_pFailure->setObjectName(QStringLiteral("Failure"));
    m_pFailure->setWordWrap(true);
    m_pFailure->hide();
    pLayout->addWidget(m_pFailure);
    // Read-only but selectable: the path to paste into a browser or a file manager.
    m_pPath->setObjectName(QStringLiteral("Path"));
    m_pPath->setReadOnly(true);
    m_pPath->hide();
    pLayout->addWidget(m_pPath);

    auto* pButtons = new QDialogButtonBox;
    // path is taken by value and captured by copy, because the click comes after the constructor
    // and its arguments are gone.
    const auto add = [&](const char* text, const char* name, std::string path) {
        QPushButton* pButton = pButtons->addButton(QString::fromUtf8(text), QDialogButtonBox::ActionRole);
        pButton->setObjectName(QString::fromLatin1(name));
        connect(pButton, &QPushButton::clicked, this, [this, path] { Open(path); });
    };
    add("Open in Browser", "OpenInBrowser", galleryPage);
    if (!bigPage.empty())
        add("Open All Images Page", "OpenAllImages", bigPage);
    add("Open Folder", "OpenFolder", std::string(FolderPart(galleryPage)));
    pButtons->addButton(QDialogButtonBox::Close);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pLayout->addWidget(pButtons);
}

bool CPublishedWindow::Open(const std::string& path)
{
    if (GetUiServices().OpenWithDesktop(path)) {
        m_pFailure->hide();
        m_pPath->hide();
        return true;
    }
    m_pFailure->setText(FromBytes(NoProgramCouldOpen(path)));
    m_pFailure->show();
    m_pPath->setText(FromBytes(path));
    m_pPath->show();
    // Selected and focused, so the path can be copied at once from the keyboard.
    m_pPath->selectAll();
    m_pPath->setFocus();
    return false;
}

CPublishedWindow* CPublishedWindow::ShowFor(const std::string& summary, const std::string& galleryPage,
                                            const std::string& bigPage)
{
    if (g_pShown)
        g_pShown->close();
    // The owner is looked up after the old window is closed, so that the new one does not become
    // the child of a window about to be deleted.
    QWidget* pOwner = QApplication::activeWindow();
    g_pShown = new CPublishedWindow(summary, galleryPage, bigPage, pOwner);
    g_pShown->show();
    return g_pShown;
}

CPublishedWindow* CPublishedWindow::ShowOpenFailure(const std::string& galleryPage, const std::string& bigPage)
{
    // An empty summary leaves the summary label out.
    CPublishedWindow* pWindow = ShowFor(std::string(), galleryPage, bigPage);
    pWindow->m_pFailure->setText(FromBytes(NoProgramCouldOpen(galleryPage)));
    pWindow->m_pFailure->show();
    pWindow->m_pPath->setText(FromBytes(galleryPage));
    pWindow->m_pPath->show();
    return pWindow;
}
