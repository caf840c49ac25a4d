#pragma once

// HTTPS (or plain HTTP) servers on loopback for tests, on cpp-httplib, each
// running in its own thread.

#include <httplib.h>

#include <QString>

#include <memory>
#include <thread>

#ifndef VYR_TEST_CERTS
#error "VYR_TEST_CERTS must name the test certificate directory"
#endif

namespace testnet {

inline QString certPath(const char *file) { return QStringLiteral(VYR_TEST_CERTS "/") + QLatin1String(file); }

class TestServer {
public:
    // `certName`: "server" (signed by the test CA), "other-server" (unknown CA),
    // "foreign-server" (the test CA's, for a name outside its constraints), or empty for plain HTTP.
    explicit TestServer(const char *certName = "server")
    {
        if (certName && *certName) {
            const std::string dir = VYR_TEST_CERTS "/";
            m_server = std::make_unique<httplib::SSLServer>((dir + certName + ".pem").c_str(),
                                                            (dir + certName + ".key").c_str());
        } else {
            m_server = std::make_unique<httplib::Server>();
        }
        // One request per connection and enough workers, so that many
        // clients at once neither queue behind idle keep-alive connections
        // nor hold up stop().
        m_server->set_keep_alive_max_count(1);
        m_server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    }
    ~TestServer() { stop(); }

    httplib::Server &routes() { return *m_server; }

    // Any loopback address (127.0.0.0/8) may be given.
    void start(const char *address = "127.0.0.1")
    {
        m_port = m_server->bind_to_any_port(address);
        // The socket listens once bound; connections queue until the thread accepts them.
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
    }
    // Listens on a given port; false when it cannot be bound.
    bool startOn(const char *address, int port)
    {
        if (!m_server->bind_to_port(address, port))
            return false;
        m_port = port;
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        return true;
    }
    void stop()
    {
        if (m_thread.joinable()) {
            m_server->stop();
            m_thread.join();
        }
    }
    int port() const { return m_port; }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

}  // namespace testnet
