#include "LumigroveView.h"

#include "LumigroveDoc.h"
#include "Mbcs.h"
#include "UpdateHint.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>

namespace {

constexpr std::size_t kWholePathLimit = 55;
constexpr std::size_t kTailLength = 50;

QString FromBytes(const std::string& text)
{
    return QString::fromStdString(text);
}

// The preview frame: its sunken edge, then whatever the view draws inside.
class PreviewFrame : public QFrame
{
public:
    explicit PreviewFrame(CLumigroveView& view) : m_view(view) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QFrame::paintEvent(event);
        QPainter painter(this);
        painter.setClipRect(contentsRect());
        m_view.OnDraw(painter);
    }

private:
    CLumigroveView& m_view;
};

} // namespace

CLumigroveView::CLumigroveView()
    : CFormView(527, 251)
    , m_wndPicture(new PreviewFrame(*this))
    , m_wndFileList(new QListWidget)
    , m_wndCaption(new QLineEdit)
{
    setObjectName(QStringLiteral("LumigroveView"));
    auto* filesGroup = new QGroupBox(QStringLiteral("Files on Page"));
    auto* imageGroup = new QGroupBox(QStringLiteral("Image"));
    auto* captionGroup = new QGroupBox(QStringLiteral("Caption"));

    // Template order is also the stacking and tab order.
    Place(filesGroup, 7, 6, 253, 197);
    Place(m_wndFileList, 15, 18, 237, 179);
    Place(imageGroup, 267, 6, 253, 197);
    Place(captionGroup, 7, 207, 513, 37);
    Place(m_wndCaption, 15, 219, 499, 14);
    Place(m_wndPicture, 277, 18, 237, 179);

    m_wndFileList->setObjectName(QStringLiteral("FileList"));
    m_wndFileList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_wndFileList->setSortingEnabled(false);
    m_wndFileList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_wndFileList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_wndFileList->setUniformItemSizes(true);
    m_wndFileList->setTextElideMode(Qt::ElideNone);
    m_wndFileList->setFocusPolicy(Qt::StrongFocus);

    m_wndCaption->setObjectName(QStringLiteral("Caption"));
    m_wndCaption->setFocusPolicy(Qt::StrongFocus);

    m_wndPicture->setObjectName(QStringLiteral("Picture"));
    m_wndPicture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_wndPicture->setLineWidth(1);

    setTabOrder(m_wndFileList, m_wndCaption);
    for (QWidget* group : { filesGroup, imageGroup, captionGroup })
        group->setFocusPolicy(Qt::NoFocus);
}

CLumigroveView::~CLumigroveView() = default;

CLumigroveDoc* CLumigroveView::GetDocument() const
{
    return dynamic_cast<CLumigroveDoc*>(CFormView::GetDocument());
}

std::string CLumigroveView::MakeEntryText(std::string_view path, char separator)
{
    if (path.size() <= kWholePathLimit)
        return std::string(path);
    std::string_view tail = path.substr(path.size() - kTailLength);
    // The partial folder name at the front of the tail is dropped; a tail
    // that starts with the separator, or holds none, stays whole.
    const std::size_t cut = mbcs::FindChar(tail, separator);
    if (cut != std::string_view::npos && cut != 0)
        tail.remove_prefix(cut);
    return "..." + std::string(tail);
}

std::string CLumigroveView::MakeEntryText(std::string_view path)
{
    return MakeEntryText(path, mbcs::kNativeSeparator);
}

void CLumigroveView::OnInitialUpdate()
{
    // The caption field starts empty; the base refresh fills the list.
    m_strCaptionText.clear();
    {
        const QSignalBlocker blocker(m_wndCaption);
        m_wndCaption->setText(QString());
    }
    CFormView::OnInitialUpdate();
    ResizeParentToFit(true);
    OnUpdate(nullptr, static_cast<long>(UpdateHint::HINT_REBUILD_LIST), nullptr);
}

void CLumigroveView::OnUpdate(CView* pSender, long lHint, CObject* pHint)
{
    switch (static_cast<UpdateHint>(lHint)) {
    case UpdateHint::HINT_REBUILD_LIST:
        RebuildList();
        CFormView::OnUpdate(pSender, lHint, pHint);
        m_wndPicture->update();
        break;
    case UpdateHint::HINT_REFRESH_PREVIEW:
        CFormView::OnUpdate(pSender, lHint, pHint);
        m_wndPicture->update();
        break;
    case UpdateHint::HINT_CAPTION_CHANGED:
        break;
    default:
        CFormView::OnUpdate(pSender, lHint, pHint);
        m_wndPicture->update();
        break;
    }
}

void CLumigroveView::RebuildList()
{
    CLumigroveDoc* pDoc = GetDocument();
    const QSignalBlocker blocker(m_wndFileList);
    m_wndFileList->clear();
    if (!pDoc)
        return;
    const int count = pDoc->GetPictureCount();
    QStringList entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries << FromBytes(MakeEntryText(pDoc->GetPictureFileName(i)));
    m_wndFileList->addItems(entries);
    m_wndFileList->setCurrentRow(-1);
    m_wndFileList->clearSelection();
}

void CLumigroveView::OnDraw(QPainter& painter)
{
    // No picture is loaded: the red notice on its black band, in the
    // system font, 10 pixels in from the frame's inner corner.
    const QRect inner = m_wndPicture->contentsRect();
    const QString text = QStringLiteral(" No Picture Selected ");
    painter.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    const QFontMetrics metrics(painter.font());
    const QRect band(inner.left() + 10, inner.top() + 10, metrics.horizontalAdvance(text), metrics.height());
    painter.fillRect(band, Qt::black);
    painter.setPen(QColor(255, 0, 0));
    painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, text);
}
