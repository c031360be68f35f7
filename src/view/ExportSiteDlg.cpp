/*
 * Asks where and how a document is exported as a web site, and remembers the answer for each
 * document. AskExportSite fills the dialog's m_choice from the settings, or from defaults, and
 * sets the folder that relative names start from; both must be in place before DoModal copies the
 * choice into the controls. OK copies the controls back into m_choice, which is then stored and
 * handed to the caller. The stored list is keyed by the document's path, newest first and limited
 * in length, and is read and rewritten as a whole.
 */
#include "view/ExportSiteDlg.h"

#include "view/ChooseFolder.h"
#include "doc/LumigroveDoc.h"
#include "framework/Paths.h"
#include "framework/UiServices.h"
#include "framework/qt/WinApp.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// In the settings: the documents most recently exported, newest first.
const QString kSettingsGroup = QStringLiteral("Export Site");
const QString kDocumentsArray = QStringLiteral("Documents");
// The list is cut to this length on each write, so the documents exported longest ago are
// forgotten first.
constexpr std::size_t kRememberedDocuments = 16;

// Where a relative folder starts, and where a new document's site goes:
// beside the document, or in the home folder while it has no file.
std::string DocumentFolder(const CLumigroveDoc& doc)
{
    // An empty path means the document has no file yet. An empty folder part is taken as the root.
    const std::string& path = doc.GetPathName();
    if (path.empty())
        return QDir::homePath().toStdString();
    const std::string folder(FolderPart(path));
    return folder.empty() ? "/" : folder;
}

// A document's own title names its site: "trip.lgf" exports to "trip-site".
std::string DefaultFolder(const CLumigroveDoc& doc)
{
    QString name = QString::fromStdString(doc.GetTitle());
    // The length test keeps a title that is nothing but the suffix: ".lgf" gives ".lgf-site", not
    // "-site". Case does not matter, so "Trip.LGF" gives "Trip-site".
    if (name.endsWith(QLatin1String(".lgf"), Qt::CaseInsensitive) && name.size() > 4)
        name.chop(4);
    return AbsolutePath((name + QLatin1String("-site")).toStdString(), DocumentFolder(doc));
}

// A size as stored, or the default when it is missing or out of range.
int StoredSize(const QSettings& settings, const QString& key, int fallback)
{
    // toInt reports failure for a missing key as well as for text that is no number. A number out
    // of range is not clamped: 0 gives the default, not 1.
    bool bOk = false;
    const int value = settings.value(key).toInt(&bOk);
    return bOk && value >= 1 && value <= CExportSiteDlg::kMaxSize ? value : fallback;
}

// One remembered export: the document's full path, which is the key, and what was chosen for it.
struct StoredEntry
{
    QString document;
    ExportChoice choice;
};

// Null when there is no application object or it has no settings to give. Callers must test for
// it; they then go on without remembering anything.
std::unique_ptr<QSettings> OpenSettings()
{
    const CWinApp* pApp = AfxGetApp();
    return pApp ? pApp->OpenSettings() : nullptr;
}

// Returns the entries in stored order. One without a document or a folder is left out, so the
// result can be shorter than the stored count; other missing values fall back to the defaults of
// ExportOptions. The keys must match those in WriteEntries.
std::vector<StoredEntry> ReadEntries(QSettings& settings)
{
    std::vector<StoredEntry> entries;
    const ExportOptions defaults;
    settings.beginGroup(kSettingsGroup);
    const int count = settings.beginReadArray(kDocumentsArray);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        StoredEntry entry;
        entry.document = settings.value(QStringLiteral("Document")).toString();
        entry.choice.folder = settings.value(QStringLiteral("Folder")).toString().toStdString();
        ExportOptions& options = entry.choice.options;
        options.webSize = StoredSize(settings, QStringLiteral("WebSize"), defaults.webSize);
        options.thumbSize = StoredSize(settings, QStringLiteral("ThumbnailSize"), defaults.thumbSize);
        options.keepMetadata = settings.value(QStringLiteral("KeepMetadata"), defaults.keepMetadata).toBool();
        options.originals = settings.value(QStringLiteral("Originals"), defaults.originals).toBool();
        if (!entry.document.isEmpty() && !entry.choice.folder.empty())
            entries.push_back(std::move(entry));
    }
    // The array and group must be closed, innermost first: RememberExport goes on to write through
    // the same QSettings object, and an open prefix would put its entries in the wrong place.
    settings.endArray();
    settings.endGroup();
    return entries;
}

void WriteEntries(QSettings& settings, const std::vector<StoredEntry>& entries)
{
    settings.beginGroup(kSettingsGroup);
    // Clears the old array first. When the new list is shorter, the old entries past its end would
    // otherwise stay in the settings.
    settings.remove(kDocumentsArray);
    settings.beginWriteArray(kDocumentsArray, static_cast<int>(entries.size()));
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const StoredEntry& entry = entries[static_cast<std::size_t>(i)];
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("Document"), entry.document);
        settings.setValue(QStringLiteral("Folder"), QString::fromStdString(entry.choice.folder));
        settings.setValue(QStringLiteral("WebSize"), entry.choice.options.webSize);
        settings.setValue(QStringLiteral("ThumbnailSize"), entry.choice.options.thumbSize);
        settings.setValue(QStringLiteral("KeepMetadata"), entry.choice.options.keepMetadata);
        settings.setValue(QStringLiteral("Originals"), entry.choice.options.originals);
    }
    settings.endArray();
    settings.endGroup();
}

// The folder a folder dialog can start in: the one named, else the
// nearest folder above it that is there.
std::string ExistingFolderAtOrAbove(std::string folder)
{
    // With only "/pics" present, "/pics/2024/trip-site" goes to "/pics/2024" and then stops at
    // "/pics". A name with no folder part goes on to "/". The test against "/" ends the loop with
    // an empty result should the root itself fail, where it would otherwise repeat for ever.
    while (!folder.empty() && !QFileInfo(QString::fromStdString(folder)).isDir()) {
        const std::string parent(FolderPart(folder));
        folder = parent.empty() && folder != "/" ? "/" : parent;
    }
    return folder;
}

// The range is the one StoredSize accepts, so a size read from the settings is shown unchanged.
// The page given as parent owns the field.
QSpinBox* MakeSizeField(QWidget* pPage)
{
    auto* pSpin = new QSpinBox(pPage);
    pSpin->setRange(1, CExportSiteDlg::kMaxSize);
    pSpin->setAlignment(Qt::AlignRight);
    return pSpin;
}

} // namespace

CExportSiteDlg::CExportSiteDlg(QWidget* pParent)
    : CDialog(QStringLiteral("Export Site"), 300, 118, pParent)
{
    // Created in tab order, each label before the field it names. A wider
    // dialog shows more of the folder.
    QLabel* pFolderLabel = AddStatic(QStringLiteral("&Folder:"), 7, 7, 58, 14);
    m_pFolder = AddEdit(68, 7, 171, 14);
    m_pFolder->setObjectName(QStringLiteral("Folder"));
    m_pFolder->setToolTip(QStringLiteral(
        "The folder that receives the whole site; it is made if it is not there. Files an earlier export "
        "wrote there are brought up to date, and files it no longer needs are removed."));
    // The buddy makes the label's Alt shortcut put the focus in the field.
    pFolderLabel->setBuddy(m_pFolder);
    Anchor(m_pFolder, GrowWidth);
    m_pBrowse = AddButton(0, QStringLiteral("&Browse..."), 243, 7, 50, 14);
    m_pBrowse->setObjectName(QStringLiteral("Browse"));
    Anchor(m_pBrowse, MoveRight);
    connect(m_pBrowse, &QPushButton::clicked, this, &CExportSiteDlg::OnBrowse);

    // This label and the note after the field are kept as members because UpdateControls greys
    // them with the field. The thumbnail labels are not, as thumbnails are made either way.
    m_pWebSizeLabel = AddStatic(QStringLiteral("&Web size:"), 7, 26, 58, 14);
    m_pWebSize = MakeSizeField(TemplatePage());
    m_pWebSize->setObjectName(QStringLiteral("WebSize"));
    m_pWebSize->setToolTip(QStringLiteral("The longest edge of each web-sized copy; smaller photos are never enlarged."));
    Place(m_pWebSize, 68, 26, 50, 14);
    m_pWebSizeLabel->setBuddy(m_pWebSize);
    m_pWebSizeNote = AddStatic(QStringLiteral("pixels, longest edge"), 122, 26, 171, 14);

    QLabel* pThumbLabel = AddStatic(QStringLiteral("&Thumbnail size:"), 7, 45, 58, 14);
    m_pThumbSize = MakeSizeField(TemplatePage());
    m_pThumbSize->setObjectName(QStringLiteral("ThumbnailSize"));
    Place(m_pThumbSize, 68, 45, 50, 14);
    pThumbLabel->setBuddy(m_pThumbSize);
    AddStatic(QStringLiteral("pixels, longest edge"), 122, 45, 171, 14);

    m_pKeepMetadata = new QCheckBox(QStringLiteral("Keep photo &metadata (camera, GPS position)"), TemplatePage());
    m_pKeepMetadata->setObjectName(QStringLiteral("KeepMetadata"));
    m_pKeepMetadata->setToolTip(QStringLiteral(
        "Without it the web copies carry no EXIF, XMP or IPTC data, so nobody can read where a photo was taken."));
    Place(m_pKeepMetadata, 7, 65, 286, 12);
    m_pOriginals = new QCheckBox(QStringLiteral("Put the &original files in instead of web-sized copies"), TemplatePage());
    m_pOriginals->setObjectName(QStringLiteral("Originals"));
    m_pOriginals->setToolTip(QStringLiteral("The photos go in byte for byte, metadata and all; thumbnails are still made."));
    Place(m_pOriginals, 7, 79, 286, 12);
    // UpdateControls uses m_pOk, which is made further down, so nothing may toggle this box before
    // then.
    connect(m_pOriginals, &QCheckBox::toggled, this, &CExportSiteDlg::UpdateControls);

    m_pOk = AddButton(IDOK, QStringLiteral("OK"), 93, 98, 50, 14, true);
    m_pOk->setObjectName(QStringLiteral("Button1"));
    QPushButton* pCancel = AddButton(IDCANCEL, QStringLiteral("Cancel"), 157, 98, 50, 14);
    pCancel->setObjectName(QStringLiteral("Button2"));

    connect(m_pFolder, &QLineEdit::textChanged, this, &CExportSiteDlg::UpdateControls);
    // No signal has come yet, so the first state is set by hand: OK stays off while the folder is
    // empty.
    UpdateControls();
}

CExportSiteDlg::~CExportSiteDlg() = default;

// Shows whatever m_choice holds at this moment, so it has to be filled before the call. The folder
// is selected, so typing replaces it.
int CExportSiteDlg::DoModal()
{
    UpdateData(false);
    m_pFolder->setFocus();
    m_pFolder->selectAll();
    return CDialog::DoModal();
}

// Without a folder it returns false before UpdateData, leaving m_choice as it was.
bool CExportSiteDlg::OnOK()
{
    if (FolderFromText(m_pFolder->text()).empty())
        return false;
    UpdateData(true);
    return true;
}

// True copies the controls into m_choice, false copies m_choice into the controls.
void CExportSiteDlg::UpdateData(bool bSaveAndValidate)
{
    ExportOptions& options = m_choice.options;
    if (bSaveAndValidate) {
        // Stored as an absolute path, so a remembered folder means the same place even if the
        // document's folder is different next time.
        m_choice.folder = FolderFromText(m_pFolder->text());
        // Taken even when the originals are chosen and the field is greyed, so the size is still
        // there when web copies are wanted again.
        options.webSize = m_pWebSize->value();
        options.thumbSize = m_pThumbSize->value();
        options.keepMetadata = m_pKeepMetadata->isChecked();
        options.originals = m_pOriginals->isChecked();
        return;
    }
    m_pFolder->setText(QString::fromStdString(m_choice.folder));
    m_pWebSize->setValue(options.webSize);
    m_pThumbSize->setValue(options.thumbSize);
    m_pKeepMetadata->setChecked(options.keepMetadata);
    m_pOriginals->setChecked(options.originals);
    // The setters signal only real changes, so the controls are brought into line here in any
    // case.
    UpdateControls();
}

// Turns what was typed into an absolute path, or an empty string for blank text. Surrounding
// spaces are dropped, and a relative name starts from m_strRelativeTo, or from the home folder
// when that is empty.
std::string CExportSiteDlg::FolderFromText(const QString& text) const
{
    QString folder = text.trimmed();
    if (folder.isEmpty())
        return {};
    // mid(1) drops only the tilde: "~/site" becomes the home folder plus "/site", and "~" alone
    // the home folder. A form such as "~name/site" is not expanded and counts as a relative name.
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    const std::string base = m_strRelativeTo.empty() ? QDir::homePath().toStdString() : m_strRelativeTo;
    return AbsolutePath(folder.toStdString(), base);
}

void CExportSiteDlg::OnBrowse()
{
    const std::string typed = FolderFromText(m_pFolder->text());
    // The site's folder is often not made yet, so the dialog opens at the nearest folder that is
    // there. A blank field starts from the document's folder.
    const std::string start = ExistingFolderAtOrAbove(typed.empty() ? m_strRelativeTo : typed);
    const std::string chosen = ChooseFolder(this, QStringLiteral("Export Site Folder"), start);
    if (chosen.empty())
        return;
    // Setting the text also runs UpdateControls through textChanged, which turns OK on. A
    // cancelled dialog has returned above and leaves the typed text alone.
    m_pFolder->setText(QString::fromStdString(chosen));
    m_pFolder->setFocus();
}

void CExportSiteDlg::UpdateControls()
{
    // Trimmed as in FolderFromText, so a field of spaces keeps OK off.
    m_pOk->setEnabled(!m_pFolder->text().trimmed().isEmpty());
    // The originals go in as they are: no size to shrink them to, and their
    // metadata stays in them.
    const bool bWebCopies = !m_pOriginals->isChecked();
    // The casts give the list one element type, which the loop needs. Disabling leaves the size
    // and the tick as they are, so clearing the originals box brings them back.
    for (QWidget* pControl : { static_cast<QWidget*>(m_pWebSizeLabel), static_cast<QWidget*>(m_pWebSize),
                               static_cast<QWidget*>(m_pWebSizeNote), static_cast<QWidget*>(m_pKeepMetadata) })
        pControl->setEnabled(bWebCopies);
}

ExportChoice RememberedExport(const CLumigroveDoc& doc)
{
    // The path is compared exactly, so a document saved under another name starts from the
    // defaults, as does one with no file.
    const QString document = QString::fromStdString(doc.GetPathName());
    if (!document.isEmpty())
        if (const auto settings = OpenSettings())
            for (StoredEntry& entry : ReadEntries(*settings))
                if (entry.document == document)
                    return std::move(entry.choice);
    ExportChoice choice;
    choice.folder = DefaultFolder(doc);
    return choice;
}

void RememberExport(const CLumigroveDoc& doc, const ExportChoice& choice)
{
    const QString document = QString::fromStdString(doc.GetPathName());
    const auto settings = OpenSettings();
    // Without a path there is no key to store the choice under.
    if (document.isEmpty() || !settings)
        return;
    std::vector<StoredEntry> entries = ReadEntries(*settings);
    // The old entry goes before the new one is put in front, so a document is listed once. With 16
    // stored, exporting a known document keeps 16; a new one makes 17, and the cut below drops the
    // last, the oldest.
    std::erase_if(entries, [&](const StoredEntry& entry) { return entry.document == document; });
    entries.insert(entries.begin(), StoredEntry { document, choice });
    if (entries.size() > kRememberedDocuments)
        entries.resize(kRememberedDocuments);
    WriteEntries(*settings, entries);
}

// Returns false on cancel, with choice and the settings untouched.
bool AskExportSite(const CLumigroveDoc& doc, QWidget* pParent, ExportChoice& choice)
{
    CExportSiteDlg dlg(pParent);
    dlg.m_choice = RememberedExport(doc);
    dlg.m_strRelativeTo = DocumentFolder(doc);
    if (dlg.DoModal() != IDOK)
        return false;
    // Stored as soon as OK is given, before the caller gets the choice, so it is remembered
    // whatever becomes of the export.
    RememberExport(doc, dlg.m_choice);
    choice = dlg.m_choice;
    return true;
}
