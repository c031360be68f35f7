/*
 * Looks up small pictures in memory on the window thread and has a thread pool read the ones not
 * yet there. Find answers at once, marks a new key in m_pending and queues a worker; the worker
 * posts its result to the application object, whose event loop runs Store, which fills m_cache and
 * emits Loaded. m_cache and m_pending are touched by the window thread alone, so they need no
 * lock, while the two counters the workers raise are atomic.
 */
#include "view/ThumbnailCache.h"

#include "view/PreviewPicture.h"
#include "framework/Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace {

// The size is part of the key: /p/a.jpg at 160 pixels is kept as 160|/p/a.jpg, apart from its
// other sizes.
QString KeyOf(const QString& path, int pixels)
{
    return QString::number(pixels) + QLatin1Char('|') + path;
}

// The picture fitted into the square, never enlarged.
QImage Fitted(const QImage& image, int pixels)
{
    if (image.width() <= pixels && image.height() <= pixels)
        return image;
    return image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

CThumbnailCache::CThumbnailCache(qint64 maxBytes, QObject* parent)
    : QObject(parent)
{
    m_cache.setMaxCost(maxBytes);
    // A couple of readers: enough to fill a screen quickly without taking
    // every core from the rest of the desktop.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
}

CThumbnailCache::~CThumbnailCache()
{
    // Queued reads are dropped and running ones awaited, since they write to the counters through
    // pointers into this object.
    m_pool.clear();
    m_pool.waitForDone();
}

CThumbnailCache& CThumbnailCache::Instance()
{
    static QPointer<CThumbnailCache> s_pCache;
    if (!s_pCache)
        s_pCache = new CThumbnailCache(kDefaultBytes, QCoreApplication::instance());
    return *s_pCache;
}

CThumbnailCache::Entry CThumbnailCache::Find(const QString& path, int pixels)
{
    const QString key = KeyOf(path, pixels);
    if (const Entry* pEntry = m_cache.object(key))
        return *pEntry;
    if (m_pending.contains(key))
        return {};
    m_pending.insert(key);
    QPointer<CThumbnailCache> self(this);
    // The rising serial is the task's priority, so the latest request runs first.
    m_pool.start(
        [self, key, path, pixels, pDecodes = &m_nPictureDecodes, pReads = &m_nThumbnailReads] {
            Entry entry;
            const QFileInfo picture(path);
            if (!picture.exists()) {
                entry.state = State::missing;
            } else {
                // A tn_ file older than its picture shows an older picture.
                const QString thumbnail = QString::fromStdString(ThumbnailFile(path.toStdString()));
                const QFileInfo tn(thumbnail);
                std::unique_ptr<CPreviewPicture> loaded;
                if (tn.isFile() && tn.lastModified() >= picture.lastModified()) {
                    loaded = CPreviewPicture::Load(thumbnail, QSize(pixels, pixels));
                    pReads->fetch_add(1);
                }
                if (!loaded) {
                    loaded = CPreviewPicture::Load(path, QSize(pixels, pixels));
                    pDecodes->fetch_add(1);
                }
                if (loaded) {
                    entry.state = State::ready;
                    entry.image = Fitted(loaded->Image(), pixels);
                } else {
                    entry.state = State::unreadable;
                }
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, key, path, entry = std::move(entry)]() mutable {
                    if (self)
                        self->Store(key, path, std::move(entry));
                },
                Qt::QueuedConnection);
        },
        ++m_nSerial);
    return {};
}

void CThumbnailCache::Store(const QString& key, const QString& path, Entry entry)
{
    if (!m_pending.remove(key))
        return; // cleared meanwhile
    // An entry without an image has size 0; the floor of 64 makes even those count towards the
    // bound.
    const qint64 cost = std::max<qint64>(entry.image.sizeInBytes(), 64);
    m_cache.insert(key, new Entry(std::move(entry)), cost);
    emit Loaded(path);
}

void CThumbnailCache::Clear()
{
    m_pool.clear();
    m_pool.waitForDone();
    // Results already posted are delivered now and then wiped; left in the queue, one could answer
    // a request made after the clearing.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    m_pending.clear();
    m_cache.clear();
}

void CThumbnailCache::WaitForIdle()
{
    while (!m_pending.isEmpty()) {
        m_pool.waitForDone(20);
        // Workers finish by posting, so the results must be delivered here for m_pending to
        // shrink.
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    }
}
