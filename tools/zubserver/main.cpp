// zubserver: a stand-in for the image server on loopback.
//
//   zubserver --port N [--bind 127.0.0.1] [--data FOLDER] [--db FILE] [--codepage CP932]
//             [--version TEXT] [--cert PEM --key PEM] [--request-log FILE]
//             [--sqlminus-answer FILE]
//
// With --sqlminus-answer every "sqlminus" request gets FILE's bytes as its answer (read anew
// each time), so a test can send any record stream its own writer made.
// With --request-log every request is appended to FILE as one line: path, Accept header,
// Content-Type header and body, separated by tabs, with CR, LF, tab and backslash escaped.
// Prints "port N" on standard output once it accepts connections (N is the port it got when
// asked for port 0) and runs until SIGTERM or SIGINT.
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

#include "ZubServer.h"

namespace {

/// Connections served at once.
constexpr std::size_t kWorkers = 64;
/// How long a connection may send nothing before it is closed.
constexpr std::chrono::seconds kIdleTimeout{2};
/// The read limit of a TLS server, which also bounds the handshake: a client may load its
/// certificate store and check a chain between its connect and its hello, and on a loaded
/// machine that outlasted two seconds, so the server dropped the connection under it.
constexpr std::chrono::seconds kTlsReadTimeout{60};

struct CommandLine {
    zub::ServerOptions server;
    std::string bind = "127.0.0.1";
    int port = -1;
    std::string certificate;
    std::string key;
    std::string requestLog;
};

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool parse(int argc, char** argv, CommandLine& line) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        if (option == "--port")
            line.port = std::stoi(value);
        else if (option == "--bind")
            line.bind = value;
        else if (option == "--data")
            line.server.dataFolder = value;
        else if (option == "--db")
            line.server.database = value;
        else if (option == "--codepage")
            line.server.codePage = value;
        else if (option == "--version")
            line.server.version = value;
        else if (option == "--cert")
            line.certificate = value;
        else if (option == "--key")
            line.key = value;
        else if (option == "--request-log")
            line.requestLog = value;
        else if (option == "--sqlminus-answer")
            line.server.sqlAnswerFile = value;
        else
            return false;
    }
    return line.port >= 0 && line.port <= 65535 && line.certificate.empty() == line.key.empty();
}

} // namespace

int main(int argc, char** argv) {
    CommandLine line;
    try {
        if (!parse(argc, argv, line)) {
            std::cerr << "usage: zubserver --port N [--bind ADDR] [--data FOLDER] [--db FILE] [--codepage CP]"
                         " [--version TEXT] [--cert PEM --key PEM] [--request-log FILE]"
                         " [--sqlminus-answer FILE]\n";
            return 2;
        }
    } catch (const std::exception&) {
        std::cerr << "zubserver: bad port\n";
        return 2;
    }

    // Signals are taken by one thread that stops the server; the others never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        zub::ZubServer server(line.server);
        std::unique_ptr<httplib::Server> http;
        if (line.certificate.empty())
            http = std::make_unique<httplib::Server>();
        else
            http = std::make_unique<httplib::SSLServer>(line.certificate.c_str(), line.key.c_str());
        if (!http->is_valid()) {
            std::cerr << "zubserver: cannot set up the server (certificate?)\n";
            return 1;
        }
        // Idle or slow clients must not hold up others: each connection gets a worker of a
        // pool with room for many, and is dropped after a short wait for its next bytes.
        http->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
        http->set_read_timeout(line.certificate.empty() ? kIdleTimeout : kTlsReadTimeout);
        http->set_keep_alive_timeout(kIdleTimeout.count());
        std::mutex logLock;
        http->Post(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
            if (!line.requestLog.empty()) {
                std::lock_guard<std::mutex> guard(logLock);
                std::ofstream(line.requestLog, std::ios::app | std::ios::binary)
                    << escaped(request.path) << '\t' << escaped(request.get_header_value("Accept")) << '\t'
                    << escaped(request.get_header_value("Content-Type")) << '\t' << escaped(request.body)
                    << '\n';
            }
            const zub::Answer answer = server.handle(request.body);
            response.status = answer.status;
            response.set_content(answer.body, answer.contentType.c_str());
        });
        http->Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
            if (!line.requestLog.empty()) {
                std::lock_guard<std::mutex> guard(logLock);
                std::ofstream(line.requestLog, std::ios::app | std::ios::binary)
                    << escaped(request.path) << "\tGET\t\t" << escaped(request.target) << '\n';
            }
            std::multimap<std::string, std::string> query(request.params.begin(), request.params.end());
            const bool xJpeg = request.target.find("?xJpeg") != std::string::npos;
            const bool report = request.target.find("?report") != std::string::npos;
            const zub::Answer answer =
                report ? zub::serveReportPreview(query) : zub::serveXJpeg(server.options(), xJpeg, query);
            response.status = answer.status;
            response.set_content(answer.body, answer.contentType.c_str());
        });
        const int port = line.port == 0 ? http->bind_to_any_port(line.bind.c_str())
                                        : (http->bind_to_port(line.bind.c_str(), line.port) ? line.port : -1);
        if (port < 0) {
            std::cerr << "zubserver: cannot bind " << line.bind << ":" << line.port << "\n";
            return 1;
        }
        std::thread stopper([&http, &signals] {
            int signal = 0;
            sigwait(&signals, &signal);
            http->stop();
        });
        std::cout << "port " << port << std::endl;
        http->listen_after_bind();
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    } catch (const std::exception& e) {
        std::cerr << "zubserver: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
