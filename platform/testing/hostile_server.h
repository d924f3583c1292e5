// A raw HTTP/1.1 peer on an ephemeral loopback port that misbehaves on purpose, for tests and
// benchmarks of what a client does with a hostile server.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/text.h"

namespace platform::testing {

// Answers every request by the first path segment of its target:
//   /huge-length/NAME  announces Content-Length 100000000000, sends 10 bytes and closes
//   /endless/NAME      a chunked body that never ends (until the client goes away)
//   /long/N/NAME       a body of N bytes with its Content-Length, generated as it is sent
//   /hang/NAME         reads the request and never answers
//   /slow-read/NAME    reads the request body slowly (at most 64 kB per 10 ms), then answers "ok"
//   /no-status/NAME    answers with a line that is not an HTTP status line, and closes
//   /long-header/NAME  one header line of 200000 bytes, longer than a client takes
//   /header-flood/N/NAME  30000 header fields of distinct names (240 kB) with a redirect to
//                      /header-flood/N-1/NAME, or with the body "ok" once N is 0
// Each connection has its own thread; the destructor closes every socket and joins them.
class HostileServer {
 public:
  HostileServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A small receive window, so a slowly read upload really takes its time (set before listen
    // so accepted sockets inherit it).
    const int window = 64 * 1024;
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 64);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~HostileServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
      threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
    ::close(listener_);
  }
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Body bytes sent so far over all connections.
  std::uint64_t bytesSent() const { return sent_.load(); }

 private:
  void acceptLoop() {
    while (!stopping_) {
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (stopping_) break;
        continue;
      }
      std::lock_guard lock(mutex_);
      clients_.push_back(client);
      threads_.emplace_back([this, client] { serve(client); });
    }
  }

  bool sendAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
      ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      length -= static_cast<std::size_t>(n);
    }
    return true;
  }
  bool sendText(int fd, const std::string& text) { return sendAll(fd, text.data(), text.size()); }

  // Reads the request head (bounded); returns its request target, or "" when the peer left.
  std::string readHead(int fd, std::string& rest, std::uint64_t& contentLength) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return "";
      head.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t end = head.find("\r\n\r\n");
    if (end == std::string::npos) return "";
    rest = head.substr(end + 4);
    const std::size_t first = head.find(' ');
    const std::size_t second = head.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return "";
    contentLength = 0;
    const std::string lower = asciiLowercased(std::string_view(head).substr(0, end));
    if (auto at = lower.find("content-length:"); at != std::string::npos) {
      contentLength = std::stoull(lower.substr(at + 15));
    }
    return head.substr(first + 1, second - first - 1);
  }

  void serve(int fd) {
    std::string rest;
    std::uint64_t contentLength = 0;
    const std::string target = readHead(fd, rest, contentLength);
    if (target.rfind("/huge-length/", 0) == 0) {
      sendText(
          fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000000000\r\n\r\n");
      if (sendText(fd, "0123456789")) sent_ += 10;
    } else if (target.rfind("/endless/", 0) == 0) {
      sendText(fd,
               "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n");
      const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
      while (!stopping_ && sendText(fd, chunk)) sent_ += 0x10000;
    } else if (target.rfind("/long/", 0) == 0) {
      const std::uint64_t length = std::stoull(target.substr(6));
      sendText(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                       std::to_string(length) + "\r\n\r\n");
      const std::string block(0x10000, 'x');
      std::uint64_t left = length;
      while (!stopping_ && left > 0) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        if (!sendAll(fd, block.data(), piece)) break;
        sent_ += piece;
        left -= piece;
      }
    } else if (target.rfind("/slow-read/", 0) == 0) {
      std::uint64_t received = rest.size();
      char buffer[64 * 1024];
      while (!stopping_ && received < contentLength) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received += static_cast<std::uint64_t>(n);
      }
      sendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    } else if (target.rfind("/no-status/", 0) == 0) {
      sendText(fd, "HTTP/1.1 -5 OK\r\nContent-Length: 2\r\n\r\nhi");
    } else if (target.rfind("/long-header/", 0) == 0) {
      sendText(fd, "HTTP/1.1 200 OK\r\nX-Long: " + std::string(200000, 'a') +
                       "\r\nContent-Length: 2\r\n\r\nok");
    } else if (target.rfind("/header-flood/", 0) == 0) {
      const std::size_t slash = target.find('/', 14);
      const int left = std::stoi(target.substr(14, slash - 14));
      std::string head = left > 0 ? "HTTP/1.1 302 Found\r\nLocation: /header-flood/" +
                                        std::to_string(left - 1) + target.substr(slash) + "\r\n"
                                  : "HTTP/1.1 200 OK\r\n";
      char field[16];
      for (int i = 0; i < 30000; ++i) {
        std::snprintf(field, sizeof field, "%05d:\r\n", i);
        head += field;
      }
      sendText(fd, head + (left > 0 ? "Content-Length: 0\r\n\r\n" : "Content-Length: 2\r\n\r\nok"));
    } else if (target.rfind("/hang/", 0) == 0) {
      char buffer[256];
      while (!stopping_ && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
    } else {
      sendText(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    ::shutdown(fd, SHUT_RDWR);
    std::lock_guard lock(mutex_);
    clients_.erase(std::remove(clients_.begin(), clients_.end(), fd), clients_.end());
    ::close(fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> sent_{0};
  std::thread acceptor_;
  std::mutex mutex_;  // guards clients_ and threads_
  std::vector<int> clients_;
  std::vector<std::thread> threads_;
};

}  // namespace platform::testing
