#include "QtUiServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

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

int CQtUiServices::MessageBox(const std::string& text, unsigned type)
{
    QMessageBox box(DialogParent());
    box.setWindowTitle(m_appName);
    box.setText(QString::fromStdString(text));
    switch (EffectiveIcon(type)) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::Warning);
        break;
    }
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
