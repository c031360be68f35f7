#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <atomic>

// The small pictures of the thumbnail list, for every window of the
// program: read from a picture's tn_ file when that is at least as new as
// the picture, otherwise decoded from the picture, shrunk while it is read
// and stood upright. All reading happens on worker threads; the window
// thread only looks up what is there. Kept in memory within a bound, never
// written anywhere.
class CThumbnailCache : public QObject
{
    Q_OBJECT

public:
    enum class State {
        loading,    // asked for, not there yet
        ready,      // image holds it
        missing,    // the picture file is not there
        unreadable, // it is there but cannot be read as a picture
    };
    struct Entry
    {
        State state = State::loading;
        QImage image;
    };

    static constexpr qint64 kDefaultBytes = 64 * 1024 * 1024;

    explicit CThumbnailCache(qint64 maxBytes = kDefaultBytes, QObject* parent = nullptr);
    ~CThumbnailCache() override;

    // The one cache of the program (made on first use, gone with the application).
    static CThumbnailCache& Instance();

    // What is known of path in a square of `pixels` device pixels; asks for
    // it when nothing is, the newest requests served first.
    Entry Find(const QString& path, int pixels);

    // The pixel memory held now, and the bound.
    qint64 Bytes() const { return m_cache.totalCost(); }
    qint64 MaxBytes() const { return m_cache.maxCost(); }
    // How many pictures were decoded, and how many tn_ files read.
    int PictureDecodes() const { return m_nPictureDecodes.load(); }
    int ThumbnailReads() const { return m_nThumbnailReads.load(); }
    // Forgets everything (the next look-ups read again).
    void Clear();
    // Waits until nothing is being read and every result is in.
    void WaitForIdle();

signals:
    // A result arrived for path.
    void Loaded(const QString& path);

private:
    void Store(const QString& key, const QString& path, Entry entry);

    QCache<QString, Entry> m_cache;
    QSet<QString> m_pending;
    QThreadPool m_pool;
    int m_nSerial = 0;
    std::atomic<int> m_nPictureDecodes { 0 };
    std::atomic<int> m_nThumbnailReads { 0 };
};
