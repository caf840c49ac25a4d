#pragma once

// An HTTP/3 front for the emulator: Debian's caddy, run as a child process,
// serving QUIC on a loopback UDP port with a given certificate and passing
// every request to the emulator's plain HTTP port. Caddy opens a TCP socket
// on the same port but, with HTTP/3 alone enabled, never serves it: only
// QUIC gets answers there.

#include <string>

#include <sys/types.h>

namespace devservice {

struct QuicFrontOptions {
    std::string bind = "127.0.0.1";
    int port = 0;          // 0: any free port
    int upstreamPort = 0;  // the emulator's plain HTTP port; 0: caddy answers itself (benchmarks)
    std::string certFile;  // PEM certificate and key
    std::string keyFile;
    bool tcpToo = false;  // also serve HTTP/1.1 and HTTP/2 on the TCP port (benchmarks)
};

class QuicFront {
public:
    explicit QuicFront(QuicFrontOptions options);
    ~QuicFront();
    QuicFront(const QuicFront &) = delete;
    QuicFront &operator=(const QuicFront &) = delete;

    // Whether caddy is installed.
    static bool available();
    // Starts caddy and waits until it listens; throws std::runtime_error.
    void start();
    // Stops caddy: the UDP port then answers nothing (the kernel refuses).
    void stop();
    bool running() const { return m_pid > 0; }
    int port() const { return m_port; }

private:
    QuicFrontOptions m_options;
    std::string m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace devservice
