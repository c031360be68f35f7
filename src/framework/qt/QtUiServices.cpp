#include "framework/qt/QtUiServices.h"

#include "framework/qt/Dialog.h"
#include "framework/qt/WinApp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QFileInfo>
#include <QSettings>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <thread>

namespace {

// Long enough to read a path, short enough not to stand for the next run.
constexpr int kStatusMessageMs = 30'000;

QStyle::StandardPixmap PixmapFor(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Critical:
        return QStyle::SP_MessageBoxCritical;
    case QMessageBox::Question:
        return QStyle::SP_MessageBoxQuestion;
    case QMessageBox::Information:
        return QStyle::SP_MessageBoxInformation;
    default:
        return QStyle::SP_MessageBoxWarning;
    }
}

// The buttons of a message type, and the one that closing the window or
// Escape stands for.
struct ButtonSet
{
    QDialogButtonBox::StandardButtons buttons;
    QDialogButtonBox::StandardButton escape;
};

ButtonSet ButtonsFor(unsigned type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return { QDialogButtonBox::Ok | QDialogButtonBox::Cancel, QDialogButtonBox::Cancel };
    case MB_YESNOCANCEL:
        return { QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel, QDialogButtonBox::Cancel };
    case MB_YESNO:
        return { QDialogButtonBox::Yes | QDialogButtonBox::No, QDialogButtonBox::No };
    default:
        return { QDialogButtonBox::Ok, QDialogButtonBox::Ok };
    }
}

// QMessageBox and QDialogButtonBox number their standard buttons alike.
int IdFor(int button, unsigned type)
{
    switch (button) {
    case QDialogButtonBox::Yes:
        return IDYES;
    case QDialogButtonBox::No:
        return IDNO;
    case QDialogButtonBox::Cancel:
        return IDCANCEL;
    default:
        // Closing a box without a Cancel button counts as its OK.
        return (type & MB_TYPEMASK) == MB_YESNOCANCEL ? IDCANCEL : IDOK;
    }
}

// The height a text takes wrapped at width pixels, and the width of its
// widest line or word.
QSize WrappedSize(const QString& text, const QFont& font, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX), Qt::TextWordWrap, text).size();
}

// QMessageBox wraps a long text at about half the screen's width (at most
// 500 pixels, less its icon and margins) and grows as tall as the text
// needs, off the screen if need be. A text that would take more than half
// the room's height, or a word too wide for it, is shown in a window that
// scrolls instead.
bool FitsInMessageBox(const QString& text, const QFont& font, QSize room)
{
    const int wrap = std::max(100, std::min(room.width() / 2, 500) - 100);
    const QSize size = WrappedSize(text, font, wrap);
    return size.height() <= room.height() / 2 && size.width() <= room.width() - 200;
}

// A message window of our own: the icon, a short text, and a pane that
// scrolls; resizable, and never larger than the screen. Returns the button
// pressed, or set.escape when the window is closed.
int RunMessageWindow(QWidget* pParent, const QString& title, QMessageBox::Icon icon, QString text, QString pane,
                     const ButtonSet& set)
{
    QDialog dialog(pParent);
    dialog.setWindowTitle(title);
    dialog.setSizeGripEnabled(true);

    auto* pIcon = new QLabel(&dialog);
    const int iconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    pIcon->setPixmap(dialog.style()->standardIcon(PixmapFor(icon), nullptr, &dialog).pixmap(iconSize, iconSize));
    pIcon->setAlignment(Qt::AlignTop);

    // Wide enough for a full path, never larger than the screen it opens on.
    const QSize room = ClientRoomOnScreen(dialog);
    const QFontMetrics metrics(dialog.font());
    const QSize size = QSize(metrics.averageCharWidth() * 90, metrics.lineSpacing() * 22).boundedTo(room);

    // A text too long to sit above the pane leads the pane, so it scrolls too.
    if (WrappedSize(text, dialog.font(), size.width() - iconSize).height() > room.height() / 4) {
        pane = pane.isEmpty() ? text : text + QStringLiteral("\n\n") + pane;
        text.clear();
    }

    auto* pText = new QLabel(text, &dialog);
    pText->setTextFormat(Qt::PlainText);
    pText->setWordWrap(true);
    pText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (text.isEmpty())
        pText->hide();

    auto* pPane = new QPlainTextEdit(pane, &dialog);
    pPane->setObjectName(QString::fromLatin1(CQtUiServices::kMessageListItemsName));
    pPane->setReadOnly(true);
    // Paths are long and have no spaces: wrap them anywhere rather than
    // make the reader scroll sideways.
    pPane->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    int pressed = set.escape;
    auto* pButtons = new QDialogButtonBox(set.buttons, &dialog);
    QObject::connect(pButtons, &QDialogButtonBox::clicked, &dialog, [&](QAbstractButton* pButton) {
        pressed = pButtons->standardButton(pButton);
        dialog.accept();
    });

    auto* pRight = new QVBoxLayout;
    pRight->addWidget(pText);
    pRight->addWidget(pPane, 1);
    auto* pTop = new QHBoxLayout;
    pTop->addWidget(pIcon);
    pTop->addLayout(pRight, 1);
    auto* pLayout = new QVBoxLayout(&dialog);
    pLayout->addLayout(pTop, 1);
    pLayout->addWidget(pButtons);

    dialog.resize(size);
    CapToScreen(dialog);
    for (QDialogButtonBox::StandardButton first : { QDialogButtonBox::Yes, QDialogButtonBox::Ok })
        if (QPushButton* pButton = pButtons->button(first)) {
            pButton->setFocus();
            break;
        }
    if (dialog.exec() != QDialog::Accepted)
        return set.escape;
    return pressed;
}

} // namespace

CQtUiServices::CQtUiServices(QString appName)
    : m_appName(std::move(appName))
{
}

QWidget* CQtUiServices::DialogParent()
{
    if (QWidget* pWidget = QApplication::activeModalWidget())
        return pWidget;
    if (QWidget* pWidget = QApplication::activeWindow())
        return pWidget;
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (pWidget->isVisible() && pWidget->inherits("QMainWindow"))
            return pWidget;
    return nullptr;
}

QMessageBox::Icon CQtUiServices::IconFor(unsigned type)
{
    switch (EffectiveIcon(type)) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::Warning;
    }
}

int CQtUiServices::MessageBox(const std::string& text, unsigned type)
{
    const QString message = QString::fromStdString(text);
    const ButtonSet set = ButtonsFor(type);
    QMessageBox box(DialogParent());
    if (!FitsInMessageBox(message, box.font(), ClientRoomOnScreen(box)))
        return IdFor(RunMessageWindow(box.parentWidget(), m_appName, IconFor(type), {}, message, set), type);
    box.setWindowTitle(m_appName);
    box.setText(message);
    box.setIcon(IconFor(type));
    box.setStandardButtons(QMessageBox::StandardButtons(set.buttons.toInt()));
    return IdFor(box.exec(), type);
}

int CQtUiServices::MessageList(const std::string& text, const std::vector<std::string>& items, unsigned type)
{
    // A list that asks a question gets Yes and No; any other, OK. So does
    // the message box that stands for a list without items.
    const bool asks = (type & MB_TYPEMASK) == MB_YESNO;
    if (items.empty())
        return MessageBox(text, asks ? type : type & ~static_cast<unsigned>(MB_TYPEMASK));

    // Items may hold line breaks of their own: a blank line between them.
    QStringList shown;
    for (const std::string& item : items)
        shown << QString::fromStdString(item);

    const ButtonSet set = ButtonsFor(asks ? MB_YESNO : MB_OK);
    const int pressed = RunMessageWindow(DialogParent(), m_appName, IconFor(type), QString::fromStdString(text),
                                         shown.join(QStringLiteral("\n\n")), set);
    if (asks)
        return pressed == QDialogButtonBox::Yes ? IDYES : IDNO;
    return IDOK;
}

void CQtUiServices::StatusMessage(const std::string& text)
{
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (auto* pMain = qobject_cast<QMainWindow*>(pWidget); pMain && pMain->isVisible()) {
            pMain->statusBar()->showMessage(QString::fromStdString(text), kStatusMessageMs);
            return;
        }
    }
}

void CQtUiServices::RunWithProgress(const std::string& label, ProgressTask& task, const std::function<void()>& work)
{
    std::atomic<bool> finished { false };
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    });

    QProgressDialog dialog(QString::fromStdString(label), QStringLiteral("Cancel"), 0, 0, DialogParent());
    dialog.setObjectName(QString::fromLatin1(kProgressDialogName));
    dialog.setWindowTitle(m_appName);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    // Short work finishes before the dialog is worth showing.
    dialog.setMinimumDuration(400);
    CapToScreen(dialog);
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
        task.cancel = true;
        dialog.setLabelText(QStringLiteral("Stopping after the work under way..."));
        dialog.setCancelButton(nullptr);
    });

    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished) {
            loop.quit();
            return;
        }
        dialog.setMaximum(std::max(0, task.total.load()));
        if (task.total > 0)
            dialog.setValue(std::min(task.done.load(), task.total.load()));
    });
    poll.start(50);
    loop.exec();
    worker.join();
    dialog.close();
    if (failure)
        std::rethrow_exception(failure);
}

bool CQtUiServices::ChangePathDialog(std::string& originalPath, std::string& newPath)
{
    return m_changePath && m_changePath(originalPath, newPath);
}

QStringList CQtUiServices::NameFilters(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString& text = parts[i];
        if (text.isEmpty())
            break;
        QStringList patterns;
        for (QString pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            pattern = pattern.trimmed();
            patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        }
        // Qt reads the patterns from the entry's last parentheses: they
        // must hold the real patterns, space separated.
        static const QRegularExpression trailing(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
        QString shown = text;
        shown.remove(trailing);
        filters << shown + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

std::vector<std::string> CQtUiServices::FileDialog(const FileDialogRequest& request)
{
    QFileDialog dialog(DialogParent());
    dialog.setAcceptMode(request.bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (request.bOpenFileDialog && request.flags & OFN_ALLOWMULTISELECT)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else if (request.bOpenFileDialog && request.flags & OFN_FILEMUSTEXIST)
        dialog.setFileMode(QFileDialog::ExistingFile);
    else // a save dialog, or an open dialog that takes a name not there yet
        dialog.setFileMode(QFileDialog::AnyFile);
    if (!(request.flags & OFN_OVERWRITEPROMPT))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = NameFilters(request.filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    QString suffix = QString::fromStdString(request.defaultExtension);
    if (suffix.startsWith(QLatin1String("*.")))
        suffix = suffix.mid(2);
    if (suffix.startsWith(QLatin1Char('.')))
        suffix = suffix.mid(1);
    // Of a pattern list such as "*.gif;*.jpg" the first one.
    suffix = suffix.section(QLatin1Char(';'), 0, 0);
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);
    if (!request.title.empty())
        dialog.setWindowTitle(QString::fromStdString(request.title));
    // The folder comes first: a bare file name is then proposed inside it.
    CWinApp* pApp = AfxGetApp();
    const QString folderKey = QStringLiteral("Folders/") + QString::fromStdString(request.folderKey);
    if (pApp && !request.folderKey.empty()) {
        const QString folder = pApp->OpenSettings()->value(folderKey).toString();
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            dialog.setDirectory(folder);
    }
    if (!request.initialFileName.empty())
        dialog.selectFile(QString::fromStdString(request.initialFileName));
    // The option goes below the file name and type, in Qt's own dialog: a
    // desktop's native one has nowhere to put it.
    QCheckBox* pCheckBox = nullptr;
    if (request.pChecked) {
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (auto* pGrid = qobject_cast<QGridLayout*>(dialog.layout())) {
            pCheckBox = new QCheckBox(QString::fromStdString(request.checkBoxText), &dialog);
            pCheckBox->setObjectName(QStringLiteral("dialogOption"));
            pCheckBox->setChecked(*request.pChecked);
            pGrid->addWidget(pCheckBox, pGrid->rowCount(), 0, 1, pGrid->columnCount());
        }
    }
    // Qt's own file dialog starts taller than a small screen.
    CapToScreen(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (pCheckBox)
        *request.pChecked = pCheckBox->isChecked();
    std::vector<std::string> chosen;
    for (const QString& file : dialog.selectedFiles())
        chosen.push_back(file.toStdString());
    if (pApp && !request.folderKey.empty() && !chosen.empty())
        pApp->OpenSettings()->setValue(folderKey, QFileInfo(QString::fromStdString(chosen.front())).absolutePath());
    return chosen;
}

bool CQtUiServices::OpenWithDesktop(const std::string& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}
