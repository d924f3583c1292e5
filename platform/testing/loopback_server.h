// A real HTTP server on an ephemeral loopback port, for tests and tools.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace platform::testing {

// Owns an httplib::Server listening on 127.0.0.1 and its thread. Register handlers on server()
// before start(); stop() (or the destructor) shuts it down. Handlers run on the server's threads.
class LoopbackServer {
 public:
  // Idle keep-alive connections close after a second, so stop() never waits long.
  LoopbackServer() { server_.set_keep_alive_timeout(1); }
  ~LoopbackServer() { stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return server_; }

  // Binds `port` (0: an ephemeral port) and starts serving; returns false when binding fails.
  bool start(int port = 0) {
    if (port > 0) {
      port_ = server_.bind_to_port("127.0.0.1", port) ? port : -1;
    } else {
      port_ = server_.bind_to_any_port("127.0.0.1");
    }
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    warmUp();
    return true;
  }

  void stop() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  // One request no handler answers (OPTIONS), served before any other: the first request builds
  // the server library's lazily made tables (function-local statics), and the worker that built
  // them passes its pool's lock before any other worker takes a request, so every later reader is
  // ordered after the building. The library is not built with ThreadSanitizer, which would
  // otherwise see readers that skipped the statics' guard as racing with the building.
  void warmUp() {
    httplib::Client client("127.0.0.1", port_);
    client.set_keep_alive(false);
    client.Options("/");
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace platform::testing

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace platform::testing {

// Accepts connections on an ephemeral loopback port and closes each at once, without answering:
// a peer that drops the connection before sending anything.
class ClosingServer {
 public:
  ClosingServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 16);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (!stopping_) {
        int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) break;
        ::close(client);
      }
    });
  }
  ~ClosingServer() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace platform::testing
