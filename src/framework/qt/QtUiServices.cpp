#include "QtUiServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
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
    QMessageBox box(DialogParent());
    box.setWindowTitle(m_appName);
    box.setText(QString::fromStdString(text));
    box.setIcon(IconFor(type));
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        // Closing a box without a Cancel button counts as its OK.
        return (type & MB_TYPEMASK) == MB_YESNOCANCEL ? IDCANCEL : IDOK;
    }
}

int CQtUiServices::MessageList(const std::string& text, const std::vector<std::string>& items, unsigned type)
{
    if (items.empty())
        return MessageBox(text, type & ~static_cast<unsigned>(MB_TYPEMASK));

    QDialog dialog(DialogParent());
    dialog.setWindowTitle(m_appName);
    dialog.setSizeGripEnabled(true);

    auto* pIcon = new QLabel(&dialog);
    const int iconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxWarning;
    switch (IconFor(type)) {
    case QMessageBox::Critical:
        icon = QStyle::SP_MessageBoxCritical;
        break;
    case QMessageBox::Question:
        icon = QStyle::SP_MessageBoxQuestion;
        break;
    case QMessageBox::Information:
        icon = QStyle::SP_MessageBoxInformation;
        break;
    default:
        break;
    }
    pIcon->setPixmap(dialog.style()->standardIcon(icon, nullptr, &dialog).pixmap(iconSize, iconSize));
    pIcon->setAlignment(Qt::AlignTop);

    auto* pText = new QLabel(QString::fromStdString(text), &dialog);
    pText->setTextFormat(Qt::PlainText);
    pText->setWordWrap(true);
    pText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Items may hold line breaks of their own: a blank line between them.
    QStringList shown;
    for (const std::string& item : items)
        shown << QString::fromStdString(item);
    auto* pItems = new QPlainTextEdit(shown.join(QStringLiteral("\n\n")), &dialog);
    pItems->setObjectName(QString::fromLatin1(kMessageListItemsName));
    pItems->setReadOnly(true);
    // Paths are long and have no spaces: wrap them anywhere rather than
    // make the reader scroll sideways.
    pItems->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    // A list that asks a question gets Yes and No; any other, OK.
    const bool asks = (type & MB_TYPEMASK) == MB_YESNO;
    auto* pButtons = new QDialogButtonBox(asks ? QDialogButtonBox::Yes | QDialogButtonBox::No : QDialogButtonBox::Ok, &dialog);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* pRight = new QVBoxLayout;
    pRight->addWidget(pText);
    pRight->addWidget(pItems, 1);
    auto* pTop = new QHBoxLayout;
    pTop->addWidget(pIcon);
    pTop->addLayout(pRight, 1);
    auto* pLayout = new QVBoxLayout(&dialog);
    pLayout->addLayout(pTop, 1);
    pLayout->addWidget(pButtons);

    // Wide enough for a full path, never larger than the screen it opens on.
    const QFontMetrics metrics(pItems->font());
    QSize size(metrics.averageCharWidth() * 90, metrics.lineSpacing() * 22);
    if (const QScreen* pScreen = dialog.screen())
        size = size.boundedTo(pScreen->availableGeometry().size() * 0.9);
    dialog.resize(size);
    pButtons->button(asks ? QDialogButtonBox::Yes : QDialogButtonBox::Ok)->setFocus();
    const int result = dialog.exec();
    if (asks)
        return result == QDialog::Accepted ? IDYES : IDNO;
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
    if (!request.initialFileName.empty())
        dialog.selectFile(QString::fromStdString(request.initialFileName));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    std::vector<std::string> chosen;
    for (const QString& file : dialog.selectedFiles())
        chosen.push_back(file.toStdString());
    return chosen;
}

bool CQtUiServices::OpenWithDesktop(const std::string& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}
