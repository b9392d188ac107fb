#include "tests/support/fakedbserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nomivar::test {

namespace {

QByteArray packet(quint8 sequence, const QByteArray &payload)
{
    QByteArray p;
    p.append(char(payload.size() & 0xff)).append(char((payload.size() >> 8) & 0xff)).append(char((payload.size() >> 16) & 0xff));
    p.append(char(sequence));
    return p + payload;
}

QByteArray greeting(const QByteArray &method)
{
    // Protocol 10 as a 10.11 server sends it: long password, protocol 4.1,
    // secure connection and pluggable authentication.
    const quint32 capabilities = 0x00000001 | 0x00000200 | 0x00008000 | 0x00080000 | 0x00000008;
    QByteArray g;
    g.append(char(10));
    g.append("5.5.5-10.11.0-MariaDB").append('\0');
    g.append("\x07\x00\x00\x00", 4);               // connection id
    g.append("abcdefgh", 8).append('\0');         // first part of the scramble
    g.append(char(capabilities & 0xff)).append(char((capabilities >> 8) & 0xff));
    g.append(char(45));                           // utf8mb4
    g.append("\x02\x00", 2);                      // autocommit
    g.append(char((capabilities >> 16) & 0xff)).append(char((capabilities >> 24) & 0xff));
    g.append(char(21));                           // scramble length
    g.append(QByteArray(10, '\0'));
    g.append("ijklmnopqrst", 12).append('\0');    // rest of the scramble
    g.append(method).append('\0');
    return g;
}

bool readable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

} // namespace

FakeDbServer::FakeDbServer(QByteArray greetingMethod, QByteArray switchMethod)
    : m_greetingMethod(std::move(greetingMethod)), m_switchMethod(std::move(switchMethod))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listener, 1) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        m_error = QStringLiteral("no se pudo abrir el puerto de prueba");
        return;
    }
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { serve(); });
}

FakeDbServer::~FakeDbServer()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

void FakeDbServer::serve()
{
    if (!readable(m_listener, 20000))
        return;
    const int fd = ::accept(m_listener, nullptr, nullptr);
    if (fd < 0)
        return;
    const QByteArray hello = packet(0, greeting(m_greetingMethod));
    ::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL);
    bool switched = false;
    char buffer[4096];
    while (readable(fd, 5000)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        {
            const std::lock_guard lock(m_mutex);
            m_received.append(buffer, qsizetype(n));
        }
        if (!switched && !m_switchMethod.isEmpty()) {
            switched = true;
            // The client's answer was packet 1; the request to switch is 2.
            const QByteArray request = packet(2, QByteArray("\xfe", 1) + m_switchMethod + '\0');
            ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        }
    }
    ::close(fd);
}

QByteArray FakeDbServer::received()
{
    if (m_thread.joinable())
        m_thread.join();
    const std::lock_guard lock(m_mutex);
    return m_received;
}

} // namespace nomivar::test
