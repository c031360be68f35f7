/*
 * Exercises the local socket channel that hands file paths from one process to another, from both
 * ends. Well-formed traffic goes through SendOpenRequest on a second thread while the test thread
 * runs the event loop for the server. Malformed or partial traffic is built byte by byte with
 * Frame, Payload and Request and written through a raw socket. The fixture's server reports paths
 * by signal into a shared list, which the tests compare with what was sent. Cases about other
 * accounts fork a child that drops root, so they are skipped unless the tests run as root.
 */
#include "app/desktop/OpenRequestChannel.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The wire format, spelled out so that broken requests can be built.
constexpr quint32 kRequestMagic = 0x4C47524F;
constexpr quint32 kReplyMagic = 0x4C47414B;
constexpr quint32 kVersion = 1;

// The declared size is a parameter of its own, so a header can promise bytes that never follow.
// The three integers make a 12-byte header, and the payload goes out raw because the usual stream
// operator would put a second length before it.
QByteArray Frame(quint32 magic, quint32 version, quint32 declaredSize, const QByteArray& payload = {})
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << magic << version << declaredSize;
    out.writeRawData(payload.constData(), int(payload.size()));
    return bytes;
}

QByteArray Request(const QByteArray& payload) { return Frame(kRequestMagic, kVersion, quint32(payload.size()), payload); }

// Writes the values back to back, so the C++ type of each argument decides the bytes: quint32(1)
// gives 4, and "/photos/a.lgf" gives a 4-byte length plus 26 bytes of UTF-16. The stream version
// is pinned because Qt's encoding of a type can depend on it.
template <typename... Values>
QByteArray Payload(const Values&... values)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    (out << ... << values);
    return bytes;
}

// Each path is empty rather than null, since QDataStream writes a null string with a special
// length marker instead of zero. An entry is then just 4 bytes: 100000 of them with the count come
// to 400,004 bytes.
QByteArray ManyEmptyPaths(quint32 count)
{
    QByteArray bytes = Payload(count);
    for (quint32 i = 0; i < count; ++i)
        bytes += Payload(QString(""));
    return bytes;
}

// Keeps embedded zero characters, because the conversion goes by length, and gives failure
// messages readable text.
std::vector<std::string> Std(const QStringList& list)
{
    std::vector<std::string> result;
    for (const QString& s : list)
        result.push_back(s.toStdString());
    return result;
}

// SendOpenRequest blocks, so the client runs on a thread of its own while
// this one serves.
bool SendWhileServing(const QString& name, const QStringList& paths, int timeoutMs = 10000)
{
    // Atomic because this thread polls it while the client runs. The plain result beside it is
    // read only after the thread has been joined.
    std::atomic<bool> done = false;
    bool acknowledged = false;
    std::unique_ptr<QThread> client(QThread::create([&] {
        acknowledged = SendOpenRequest(name, paths, timeoutMs);
        done = true;
    }));
    client->start();
    // Waiting this way keeps the event loop turning, without which the server could not answer.
    // The extra five seconds let the client reach its own timeout first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, timeoutMs + 5000));
    // Needed even when the wait above has failed: the thread holds references to this function's
    // locals.
    client->wait();
    return acknowledged;
}

sockaddr_un Address(const QString& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // Copies at most one byte less than the array holds, so the zeroed last byte still ends the
    // path.
    std::memcpy(address.sun_path, encoded.constData(), std::min(sizeof address.sun_path - 1, size_t(encoded.size())));
    return address;
}

// What a crashed instance leaves behind: a socket file nobody listens on.
void MakeStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const sockaddr_un address = Address(path);
    // Binding creates the file and closing the descriptor does not remove it. As listen() is never
    // called, a later connect is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// Gives each test a fresh folder and an idle server; the tests call Listen themselves. The folder
// must be declared before the name, whose initializer uses it.
class OpenRequestChannel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QObject::connect(&server, &COpenRequestServer::openRequested,
                         [this](const QString& path) { received.append(path); });
    }

    QTemporaryDir dir;
    const QString name = dir.filePath("open");
    COpenRequestServer server;
    QStringList received;
};

TEST_F(OpenRequestChannel, DeliversEveryPathInOrder)
{
    ASSERT_TRUE(server.Listen(name));
    // Line breaks, quotes, a zero character and U+FFFF would each trip a format that relied on
    // separators or terminators.
    const QStringList first {
        "/photos/summer trip.lgf",
        "/photos/two\nlines.lgf",
        QString::fromUtf8("/photos/Été/東京.lgf"),
        QString("/photos/odd\r\t\"'\\;") + QChar(0) + QChar(0xFFFF) + ".lgf",
    };
    const QStringList second { "/photos/later.lgf" };

    EXPECT_TRUE(SendWhileServing(name, first));
    EXPECT_TRUE(SendWhileServing(name, second));
    EXPECT_EQ(Std(received), Std(first + second));
}

TEST_F(OpenRequestChannel, SendFailsAtOnceWhenNothingListens)
{
    for (const bool staleSocket : { false, true }) {
        SCOPED_TRACE(staleSocket ? "stale socket" : "no socket");
        const QString path = dir.filePath(staleSocket ? "stale" : "missing");
        if (staleSocket)
            MakeStaleSocket(path);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(SendOpenRequest(path, { "/photos/a.lgf" }, 10000));
        // Far below the 10-second timeout passed in, so the failure has to come from the refused
        // connection and not from waiting.
        EXPECT_LT(clock.elapsed(), 1000);
    }
}

TEST_F(OpenRequestChannel, ListenTakesOverAStaleSocket)
{
    MakeStaleSocket(name);
    ASSERT_TRUE(server.Listen(name));
    EXPECT_TRUE(SendWhileServing(name, { "/photos/a.lgf" }));
    EXPECT_EQ(Std(received), std::vector<std::string> { "/photos/a.lgf" });
}

TEST_F(OpenRequestChannel, ALiveNameIsNotTakenOver)
{
    ASSERT_TRUE(server.Listen(name));
    COpenRequestServer second;
    QStringList receivedBySecond;
    QObject::connect(&second, &COpenRequestServer::openRequested,
                     [&](const QString& path) { receivedBySecond.append(path); });

    EXPECT_FALSE(second.Listen(name));
    // Sent after the failed attempt to show that it left the first server's socket in place.
    EXPECT_TRUE(SendWhileServing(name, { "/photos/a.lgf" }));
    EXPECT_EQ(Std(received), std::vector<std::string> { "/photos/a.lgf" });

    // Once the first instance is gone the name is free again.
    server.Close();
    ASSERT_TRUE(second.Listen(name));
    EXPECT_TRUE(SendWhileServing(name, { "/photos/b.lgf" }));
    EXPECT_EQ(Std(receivedBySecond), std::vector<std::string> { "/photos/b.lgf" });
}

TEST_F(OpenRequestChannel, BrokenRequestsAreDroppedAndServingGoesOn)
{
    ASSERT_TRUE(server.Listen(name));
    const QString path("/photos/a.lgf");
    // Apart from the text and the oversized header, each case declares its true payload size, so
    // it is the content or the header fields that must be rejected. In the text case the letters
    // "open" land where the magic belongs and read as 0x6F70656E.
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        { "text", QByteArray("open /photos/a.lgf\nopen /photos/b.lgf\n") },
        { "unknown magic", Frame(0x4C475850, kVersion, quint32(Payload(quint32(1), path).size()),
                                 Payload(quint32(1), path)) },
        { "unknown version", Frame(kRequestMagic, kVersion + 1, quint32(Payload(quint32(1), path).size()),
                                   Payload(quint32(1), path)) },
        { "payload over the limit", Frame(kRequestMagic, kVersion, 2 * 1024 * 1024) },
        { "more paths than any desktop hands over", Request(ManyEmptyPaths(100000)) },
        { "absurd path count", Request(Payload(quint32(0xFFFFFFFF), path)) },
        { "fewer paths than counted", Request(Payload(quint32(3000), path)) },
        { "string longer than the payload", Request(Payload(quint32(1), quint32(4000))) },
        { "odd string length", Request(Payload(quint32(1), quint32(3), quint16(0x41), quint8(0))) },
        { "bytes after the last path", Request(Payload(quint32(1), path, quint8(0))) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLocalSocket raw;
        raw.connectToServer(name);
        ASSERT_TRUE(raw.waitForConnected(5000));
        raw.write(c.bytes);
        raw.flush();
        // Dropped as soon as it is read, long before the client timeout.
        EXPECT_TRUE(QTest::qWaitFor([&] { return raw.state() == QLocalSocket::UnconnectedState; }, 5000));
        EXPECT_TRUE(raw.readAll().isEmpty());
    }
    // Several cases hold a complete path before the fault, such as the one with a trailing byte,
    // so no path may be announced until the whole request has been checked.
    EXPECT_TRUE(received.isEmpty());

    EXPECT_TRUE(SendWhileServing(name, { path }));
    EXPECT_EQ(Std(received), Std({ path }));
}

TEST_F(OpenRequestChannel, SilentClientNeitherBlocksOthersNorStays)
{
    server.SetClientTimeout(300);
    ASSERT_TRUE(server.Listen(name));
    QLocalSocket silent;
    silent.connectToServer(name);
    ASSERT_TRUE(silent.waitForConnected(5000));
    // Six of the header's 12 bytes: the magic and half of the version, leaving the server waiting
    // for the rest.
    silent.write(Frame(kRequestMagic, kVersion, 100).left(6));
    silent.flush();

    EXPECT_TRUE(SendWhileServing(name, { "/photos/a.lgf" }));
    EXPECT_EQ(Std(received), std::vector<std::string> { "/photos/a.lgf" });
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.state() == QLocalSocket::UnconnectedState; }, 10000));
}

TEST_F(OpenRequestChannel, ClosingFromASlotStopsTheRequest)
{
    ASSERT_TRUE(server.Listen(name));
    // Slots run in the order they were connected, so the fixture records the first path before
    // this one closes the server. The second path is then never announced and the sender gets no
    // acknowledgement.
    QObject::connect(&server, &COpenRequestServer::openRequested, &server, &COpenRequestServer::Close);

    EXPECT_FALSE(SendWhileServing(name, { "/photos/a.lgf", "/photos/b.lgf" }));
    EXPECT_EQ(Std(received), std::vector<std::string> { "/photos/a.lgf" });
    EXPECT_FALSE(server.IsListening());
}

// Starts body in a child process under the "nobody" account.
pid_t StartAsOtherUser(const std::function<int()>& body)
{
    // In the child the group is changed first, because after setuid it would no longer have the
    // right to do so. It leaves through _exit, which skips destructors and exit handlers, so the
    // copied fixture cannot delete the parent's folder.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only plain system calls from here on: the parent has threads.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    return pid;
}

// The child's exit status (-1 if it did not exit normally); serves meanwhile.
int WaitForChild(pid_t pid)
{
    if (pid < 0)
        return -1;
    int status = 0;
    // Polls without blocking, as the child may be waiting for a server that runs on this thread's
    // event loop.
    while (::waitpid(pid, &status, WNOHANG) == 0)
        QTest::qWait(10);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits up to five seconds for something to read; returns what read() gave.
ssize_t ReadWithin(int fd, char* buffer, size_t size)
{
    // A timeout and an error both give -1, while 0 means the other end has closed.
    pollfd entry { fd, POLLIN, 0 };
    if (::poll(&entry, 1, 5000) <= 0)
        return -1;
    return ::read(fd, buffer, size);
}

TEST_F(OpenRequestChannel, ServerIgnoresOtherUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "connecting as another user needs root";
    ASSERT_TRUE(server.Listen(name));
    // Open the folder and socket to everyone, so only the peer check is left.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0777), 0);
    // Built before the fork, so the child needs only system calls to send it.
    const QByteArray request = Request(Payload(quint32(1), QString("/photos/a.lgf")));
    const sockaddr_un address = Address(name);

    const int status = WaitForChild(StartAsOtherUser([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return 2;
        if (::write(fd, request.constData(), size_t(request.size())) != request.size())
            return 3;
        pollfd entry { fd, POLLIN, 0 };
        if (::poll(&entry, 1, 5000) <= 0)
            return 4; // left hanging
        char reply[8];
        return ::read(fd, reply, sizeof reply) > 0 ? 1 : 0; // 0: closed or reset without a reply
    }));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(OpenRequestChannel, ClientIgnoresAServerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "listening as another user needs root";
    // Another user's socket planted under the name, acknowledging anything.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const sockaddr_un address = Address(name);
    QByteArray reply;
    QDataStream(&reply, QIODevice::WriteOnly) << kReplyMagic << quint32(1);
    // The child writes one byte here once it is listening, so the parent does not try to connect
    // before the socket exists.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);

    const pid_t pid = StartAsOtherUser([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(address.sun_path, 0777) != 0 || ::listen(fd, 4) != 0)
            return 2;
        if (::write(ready[1], "x", 1) != 1)
            return 3;
        const int peer = ::accept(fd, nullptr, nullptr);
        if (peer < 0)
            return 4;
        // A careful client has hung up by now; the reply may well fail.
        ::send(peer, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
        char request[64];
        // Drains the connection until the client hangs up or stays silent for five seconds.
        while (ReadWithin(peer, request, sizeof request) > 0) {
        }
        return 0;
    });
    char signal = 0;
    const bool listening = ReadWithin(ready[0], &signal, 1) == 1;
    ::close(ready[0]);
    ::close(ready[1]);
    // Can be called directly on this thread, since the server is in another process and needs no
    // event loop here.
    const bool acknowledged = listening && SendOpenRequest(name, { "/photos/a.lgf" }, 5000);

    // Without this check, a connection that never came about would also pass as a refusal by the
    // client.
    EXPECT_EQ(WaitForChild(pid), 0); // it did take the connection
    EXPECT_TRUE(listening);
    EXPECT_FALSE(acknowledged);
}

} // namespace
