#pragma once
#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace nomivar::test {

// A listener on 127.0.0.1 that poses as a MariaDB server for one
// connection: it greets with `greetingMethod`, and after the client's answer
// asks it to switch to `switchMethod` (when not empty). It keeps every byte
// the client sent and never lets it in.
class FakeDbServer
{
public:
    FakeDbServer(QByteArray greetingMethod, QByteArray switchMethod);
    ~FakeDbServer();

    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    // Waits for the client to leave (or a few seconds), then answers.
    QByteArray received();

private:
    void serve();

    QByteArray m_greetingMethod;
    QByteArray m_switchMethod;
    int m_listener = -1;
    quint16 m_port = 0;
    QString m_error;
    std::mutex m_mutex;
    QByteArray m_received;
    std::thread m_thread;
};

} // namespace nomivar::test
