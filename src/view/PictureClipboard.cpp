/*
 * Packs pictures into one clipboard object in three forms and turns clipboard data back into
 * pictures. Writer and reader share one binary layout: version, count, then a path and a caption
 * per picture. Reading tries that layout first and falls back to local file URLs, so data it
 * refuses can still paste as files, without captions.
 */
#include "view/PictureClipboard.h"

#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

namespace {

const QString kOwnType = QString::fromLatin1(kPicturesMimeType);
const QString kUriList = QStringLiteral("text/uri-list");
// Raised when the layout of the program's own type changes, so an older or
// newer copy's data is passed over rather than misread.
constexpr quint32 kLayoutVersion = 1;

QByteArray Bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

bool ReadOwn(const QByteArray& data, std::vector<ClipboardPicture>& pictures)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 version = 0;
    // The count is held against the data's size before the loop: 20 bytes allow at most 20 / 8 = 2
    // pictures, so a count of 3 is refused at once.
    quint32 count = 0;
    in >> version >> count;
    // Each picture takes at least its two length fields.
    if (in.status() != QDataStream::Ok || version != kLayoutVersion || count > static_cast<quint32>(data.size() / 8))
        return false;
    for (quint32 k = 0; k < count; ++k) {
        QByteArray path;
        QByteArray caption;
        in >> path >> caption;
        if (in.status() != QDataStream::Ok || path.isEmpty())
            return false;
        pictures.push_back({ path.toStdString(), caption.toStdString() });
    }
    return !pictures.empty();
}

} // namespace

QMimeData* MakePicturesMimeData(const std::vector<ClipboardPicture>& pictures)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kLayoutVersion << static_cast<quint32>(pictures.size());
    QList<QUrl> urls;
    QStringList lines;
    for (const ClipboardPicture& picture : pictures) {
        // Written as raw bytes; the URLs and text lines below go through UTF-8 decoding, which
        // does not keep invalid bytes.
        out << Bytes(picture.path) << Bytes(picture.caption);
        urls << QUrl::fromLocalFile(QString::fromStdString(picture.path));
        lines << QString::fromStdString(picture.path);
    }
    // Has no parent, so the caller must pass ownership on or delete it.
    auto* pMime = new QMimeData;
    pMime->setData(kOwnType, data);
    pMime->setUrls(urls);
    pMime->setText(lines.join(QLatin1Char('\n')));
    return pMime;
}

PastedPictures ReadPicturesMimeData(const QMimeData* pMime)
{
    PastedPictures pasted;
    if (!pMime)
        return pasted;
    if (pMime->hasFormat(kOwnType) && ReadOwn(pMime->data(kOwnType), pasted.pictures)) {
        pasted.bOwn = true;
        return pasted;
    }
    // ReadOwn may have added some pictures before it met a bad one; they must not mix with the
    // URLs.
    pasted.pictures.clear();
    for (const QUrl& url : pMime->urls())
        if (url.isLocalFile())
            pasted.pictures.push_back({ url.toLocalFile().toStdString(), {} });
    return pasted;
}

bool MayHoldPictures(const QMimeData* pMime)
{
    // True is no promise: a list holding only web addresses passes here, yet reads as no pictures.
    return pMime && (pMime->hasFormat(kOwnType) || pMime->hasFormat(kUriList));
}
