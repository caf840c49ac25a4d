// tovasi-devservice: the local service emulator. See README.md.

#include "dev_service.h"
#include "quic_front.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

namespace {
// Written by the signal handler and polled by the wait loop in main. A handler may portably do
// little more than set a flag of this type, so the shutdown work itself stays in main.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

void usage()
{
    std::puts("usage: tovasi-devservice [options]\n"
              "  --brand FILE        brand file with the service secrets (default: the dev brand)\n"
              "  --seed FILE         fixture with accounts and contents (default: tools/devservice/seed.json)\n"
              "  --cert FILE --key FILE   HTTPS certificate and key (default: the test certificate)\n"
              "  --https-port N      HTTPS port (default 8443; 0 = any free port)\n"
              "  --http-port N       plain HTTP port (default 8080; 0 = any; -1 = off)\n"
              "  --dns-port N        UDP DNS port (default 5354; 0 = any; -1 = off)\n"
              "  --quic-port N       HTTP/3 front (caddy, when installed) on this UDP port, offered in the\n"
              "                      host configuration as a mapping marked http3 (default 8444; -1 = off)\n"
              "  --quic-only         the host configuration offers only that mapping\n"
              "  --line-peers FILE   real WireGuard peers of the \"wg\" lines (written by tools/linepeers)\n"
              "  --route-assets DIR  route data served as the newer copies (default: the build's generated data)\n"
              "  --uploads DIR       where uploads are kept (default: a fresh temporary folder)\n"
              "  --fault PATH=JSON   a fault for a path, e.g. '/api/app/v3/check={\"status\":502}'\n"
              "  --quiet             no line per request");
}
}  // namespace

// Options begin with the build's default paths, the command line overrides them, and only then are
// the brand file read and the service started. A bad option, a number std::stoi rejects or a
// failed start throws to the outer catch, which prints the reason and returns 1.
int main(int argc, char **argv)
{
    // Its event loop is never run here; main waits in its own loop below.
    QCoreApplication app(argc, argv);
    devservice::Options o;
    o.certFile = VYR_DEV_CERTS "/server.pem";
    o.keyFile = VYR_DEV_CERTS "/server.key";
    o.seedFile = VYR_DEV_SEED;
    std::string brand = VYR_DEV_BRAND;
    bool quiet = false;
    int quicPort = 8444;
    bool quicOnly = false;
    const QStringList args = app.arguments();
    try {
        for (int i = 1; i < args.size(); ++i) {
            const std::string a = args[i].toStdString();
            // Takes the argument after the current option and moves i onto it, so the loop does
            // not read it again as an option. A leading dash is accepted, which lets "--http-port
            // -1" through; an option at the very end throws.
            auto value = [&]() -> std::string {
                if (i + 1 >= args.size())
                    throw std::invalid_argument(a + " needs a value");
                return args[++i].toStdString();
            };
            if (a == "--brand")
                brand = value();
            else if (a == "--seed")
                o.seedFile = value();
            else if (a == "--cert")
                o.certFile = value();
            else if (a == "--key")
                o.keyFile = value();
            else if (a == "--https-port")
                o.httpsPort = std::stoi(value());
            else if (a == "--http-port")
                o.httpPort = std::stoi(value());
            else if (a == "--dns-port")
                o.dnsPort = std::stoi(value());
            else if (a == "--uploads")
                o.uploadDir = value();
            else if (a == "--quiet")
                quiet = true;
            else if (a == "--quic-port")
                quicPort = std::stoi(value());
            else if (a == "--quic-only")
                quicOnly = true;
            else if (a == "--line-peers")
                o.linePeersFile = value();
            else if (a == "--route-assets")
                o.routeAssetsDir = value();
            else if (a == "--fault") {
                const std::string f = value();
                // Only the first '=' splits, so the JSON may contain more of them.
                // '/api/app/v3/check={"status":502}' gives the key "/api/app/v3/check" and the
                // object {"status":502}; a second fault for the same path replaces the first.
                const size_t eq = f.find('=');
                if (eq == std::string::npos)
                    throw std::invalid_argument("--fault takes PATH=JSON");
                o.faults[f.substr(0, eq)] = devservice::Json::parse(f.substr(eq + 1));
            } else if (a == "--help" || a == "-h") {
                usage();
                return 0;
            } else {
                throw std::invalid_argument("unknown option " + a);
            }
        }
        // Read after the loop, so the last --brand wins wherever it stands, and before the service
        // is built from these options.
        o.readBrandFile(brand);
        // Request lines go to stderr, apart from the start-up lines on stdout.
        if (!quiet)
            o.log = [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); };
        std::signal(SIGPIPE, SIG_IGN);  // a client that leaves mid-answer must not end the service
        devservice::DevService service(o);
        service.start();
        std::printf("tovasi-devservice: HTTPS on %s:%d, HTTP on %d, UDP DNS on %d\n", o.bind.c_str(),
                    service.httpsPort(), service.httpPort(), service.dnsPort());
        std::unique_ptr<devservice::QuicFront> front;
        // The front needs the plain HTTP port as its upstream. The service is asked for it, not
        // the options, because port 0 there means any free port and the real number is known only
        // after start().
        if (quicPort >= 0 && service.httpPort() > 0 && devservice::QuicFront::available()) {
            devservice::QuicFrontOptions q;
            q.bind = o.bind;
            q.port = quicPort;
            q.upstreamPort = service.httpPort();
            q.certFile = o.certFile;
            q.keyFile = o.keyFile;
            front = std::make_unique<devservice::QuicFront>(q);
            // A front that fails to start is not fatal: this inner catch reports it and the
            // service goes on without HTTP/3.
            try {
                front->start();
                // Comes after start(), so a failed front is never offered in the host
                // configuration.
                service.setQuicPort(front->port(), quicOnly);
                std::printf("tovasi-devservice: HTTP/3 (caddy) on UDP %d%s\n", front->port(),
                            quicOnly ? ", the only mapping offered" : "");
            } catch (const std::exception &e) {
                std::printf("tovasi-devservice: no HTTP/3 front: %s\n", e.what());
                front.reset();
            }
        } else if (quicPort >= 0) {
            std::printf("tovasi-devservice: no HTTP/3 front (caddy is not installed or HTTP is off)\n");
        }
        std::printf("verification code for every account: %s\n", service.devCode().c_str());
        std::printf("server public key: %s\n", service.serverPublicKeyHex().c_str());
        std::printf("uploads kept in: %s\n", service.uploadDir().c_str());
        // Stdout to a pipe or file is usually fully buffered; without the flush a script waiting
        // for the ports would see nothing while the service runs.
        std::fflush(stdout);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        // The flag is checked about every 100 ms, so shutdown starts shortly after the signal.
        while (!g_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The front goes before the service whose HTTP port it uses. With no front this does
        // nothing.
        front.reset();
        service.stop();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tovasi-devservice: %s\n", e.what());
        return 1;
    }
    return 0;
}
