#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

// Documents the desktop asks this user's program to open: a later start hands
// its paths to the instance already running instead of opening a second one.

// The channel's name for the current user (a socket path in the user's
// runtime folder, else in the temporary folder).
QString OpenRequestServerName();

// Hands the paths to the instance listening on serverName. True only once
// that instance has acknowledged them; false at once when nothing listens,
// and false when no acknowledgement arrives within timeoutMs.
bool SendOpenRequest(const QString& serverName, const QStringList& absolutePaths, int timeoutMs);

// The receiving end, run by the instance that owns the name. Needs an event
// loop; requests are read without blocking and only from the same user.
class COpenRequestServer : public QObject
{
    Q_OBJECT
public:
    explicit COpenRequestServer(QObject* parent = nullptr);
    ~COpenRequestServer() override;

    // Takes the name, replacing a socket nobody answers on (left by a crash).
    // False when another instance answers there or listening fails.
    bool Listen(const QString& serverName);
    void Close();
    bool IsListening() const;

    // How long a client may take to deliver its request before it is dropped.
    void SetClientTimeout(int ms) { m_clientTimeoutMs = ms; }

signals:
    // Once per path, in the order sent; the client hears back after the last.
    void openRequested(const QString& path);

private:
    void AcceptConnections();
    void ReadRequest(QLocalSocket* socket);
    void Drop(QLocalSocket* socket);

    std::unique_ptr<QLocalServer> m_server;
    int m_clientTimeoutMs = 10000;
};
