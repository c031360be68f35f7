#include "app/desktop/OpenRequestChannel.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <optional>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// A request is a fixed header (magic, version, payload size) and a payload
// holding the path count and the paths as QDataStream strings, so any
// character in a path survives. The reply is a magic word and the count.
constexpr quint32 kRequestMagic = 0x4C47524F; // "LGRO"
constexpr quint32 kReplyMagic = 0x4C47414B;   // "LGAK"
constexpr quint32 kProtocolVersion = 1;
constexpr qint64 kHeaderSize = 3 * sizeof(quint32);
constexpr qint64 kReplySize = 2 * sizeof(quint32);
constexpr quint32 kMaxPayload = 1024 * 1024;
constexpr quint32 kMaxPaths = 4096;
constexpr auto kStreamVersion = QDataStream::Qt_6_0;
constexpr int kProbeTimeoutMs = 1000;
constexpr int kLockWaitMs = 2000;

int Remaining(const QDeadlineTimer& deadline)
{
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

// The socket's permissions already keep other users out; this also covers a
// socket someone else planted under a shared temporary folder.
bool PeerIsCurrentUser(qintptr descriptor)
{
    const int fd = static_cast<int>(descriptor);
#if defined(__linux__)
    ucred credentials {};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           length == sizeof credentials && credentials.uid == ::getuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(fd, &uid, &gid) == 0 && uid == ::getuid();
#endif
}

QString FullServerPath(const QString& serverName)
{
    return QDir::isAbsolutePath(serverName) ? serverName : QDir::tempPath() + '/' + serverName;
}

std::optional<QByteArray> EncodeRequest(const QStringList& paths)
{
    if (paths.size() > qsizetype(kMaxPaths))
        return std::nullopt;
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << quint32(paths.size());
        for (const QString& path : paths)
            out << path;
    }
    if (payload.size() > qsizetype(kMaxPayload))
        return std::nullopt;
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    out << kRequestMagic << kProtocolVersion << quint32(payload.size());
    out.writeRawData(payload.constData(), int(payload.size()));
    return request;
}

std::optional<QStringList> DecodePaths(const QByteArray& payload)
{
    QDataStream in(payload);
    in.setVersion(kStreamVersion);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count > kMaxPaths)
        return std::nullopt;
    QStringList paths;
    paths.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        QString path;
        in >> path;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        paths.append(path);
    }
    if (!in.atEnd())
        return std::nullopt;
    return paths;
}

bool ServerAnswers(const QString& serverName)
{
    QLocalSocket probe;
    probe.connectToServer(serverName);
    const bool answered = probe.waitForConnected(kProbeTimeoutMs);
    probe.abort();
    return answered;
}

} // namespace

QString OpenRequestServerName()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    return folder + "/lumigrove-open-" + QString::number(::getuid());
}

bool SendOpenRequest(const QString& serverName, const QStringList& absolutePaths, int timeoutMs)
{
    const std::optional<QByteArray> request = EncodeRequest(absolutePaths);
    if (!request)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(Remaining(deadline)) || !PeerIsCurrentUser(socket.socketDescriptor()))
        return false;

    socket.write(*request);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(Remaining(deadline)))
            return false;
    }
    while (socket.bytesAvailable() < kReplySize) {
        if (!socket.waitForReadyRead(Remaining(deadline)))
            return false;
    }
    QDataStream in(socket.read(kReplySize));
    quint32 magic = 0, count = 0;
    in >> magic >> count;
    return magic == kReplyMagic && count == quint32(absolutePaths.size());
}

COpenRequestServer::COpenRequestServer(QObject* parent)
    : QObject(parent)
{
}

COpenRequestServer::~COpenRequestServer()
{
    Close();
}

bool COpenRequestServer::Listen(const QString& serverName)
{
    Close();
    // Opening several documents at once starts several programs at once;
    // the lock lets only one of them find the name free and take it. It is a
    // courtesy: when it cannot be had the check below still runs.
    QLockFile lock(FullServerPath(serverName) + ".lock");
    lock.tryLock(kLockWaitMs);

    // With access options set, listen() renames its socket over whatever
    // file holds the name, a live instance's included: ask first. What does
    // not answer is left over from a crash and goes.
    if (ServerAnswers(serverName))
        return false;
    QLocalServer::removeServer(serverName);

    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverName))
        return false;
    connect(server.get(), &QLocalServer::newConnection, this, &COpenRequestServer::AcceptConnections);
    m_server = std::move(server);
    return true;
}

void COpenRequestServer::Close()
{
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    for (QLocalSocket* socket : findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly))
        Drop(socket);
}

bool COpenRequestServer::IsListening() const
{
    return m_server && m_server->isListening();
}

void COpenRequestServer::AcceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Connections belong to this object, so closing the server from a
        // slot of openRequested leaves the socket being read alive.
        socket->setParent(this);
        if (!PeerIsCurrentUser(socket->socketDescriptor())) {
            Drop(socket);
            continue;
        }
        socket->setReadBufferSize(kHeaderSize + kMaxPayload);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(m_clientTimeoutMs, socket, [this, socket] { Drop(socket); });
    }
}

void COpenRequestServer::ReadRequest(QLocalSocket* socket)
{
    if (socket->bytesAvailable() < kHeaderSize)
        return;
    quint32 magic = 0, version = 0, payloadSize = 0;
    {
        QDataStream header(socket->peek(kHeaderSize));
        header >> magic >> version >> payloadSize;
    }
    if (magic != kRequestMagic || version != kProtocolVersion || payloadSize > kMaxPayload) {
        Drop(socket);
        return;
    }
    if (socket->bytesAvailable() < kHeaderSize + payloadSize)
        return;
    socket->skip(kHeaderSize);
    const std::optional<QStringList> paths = DecodePaths(socket->read(payloadSize));
    if (!paths) {
        Drop(socket);
        return;
    }

    // One request per connection: whatever follows is ignored.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    const QPointer<QLocalSocket> alive(socket);
    for (const QString& path : *paths) {
        emit openRequested(path);
        if (!alive || alive->state() != QLocalSocket::ConnectedState)
            return; // dropped from a slot (Close): no acknowledgement
    }
    QByteArray reply;
    QDataStream out(&reply, QIODevice::WriteOnly);
    out << kReplyMagic << quint32(paths->size());
    socket->write(reply);
    socket->disconnectFromServer();
}

void COpenRequestServer::Drop(QLocalSocket* socket)
{
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}
