// A raw HTTP/1.1 peer on an ephemeral loopback port that keeps every request exactly as it came
// off the wire and answers as a test scripts it, for tests of what a client puts on the wire.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/text.h"

namespace platform::testing {

// One request as it arrived: its head (request line and header lines, each with its CR LF, up to
// and without the blank line) and the body its Content-Length announced.
struct RawRequest {
  std::string head;
  std::string body;
  int connection = 0;    // the connection it came on, from 1 in the order they were accepted
  int onConnection = 0;  // its place on that connection, from 1 (more: a reused connection)

  // The request line ("POST /path HTTP/1.1").
  std::string requestLine() const { return head.substr(0, head.find("\r\n")); }
  std::string method() const { return head.substr(0, head.find(' ')); }
  // The header lines after the request line, each without its CR LF.
  std::vector<std::string> headerLines() const {
    std::vector<std::string> lines;
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
      const std::size_t end = head.find("\r\n", at + 2);
      lines.push_back(head.substr(at + 2, end - at - 2));
      at = end;
    }
    return lines;
  }
  // The names of the header fields, in lower case and in their order.
  std::vector<std::string> headerNames() const {
    std::vector<std::string> names;
    for (const auto& line : headerLines()) {
      names.push_back(platform::asciiLowercased(line.substr(0, line.find(':'))));
    }
    return names;
  }
  // The value of the first field named `name` (without regard to case), or "<absent>".
  std::string header(std::string_view name) const {
    for (const auto& line : headerLines()) {
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos ||
          !platform::equalsIgnoringASCIICase(name, std::string_view(line).substr(0, colon))) {
        continue;
      }
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
    return "<absent>";
  }
};

// Accepts connections on 127.0.0.1 and reads requests one after the other on each (keep-alive),
// recording each before the handler answers it. The handler runs on the connection's own thread
// with the request; it writes the answer through the Connection and may pause, wait for the test
// or close. Without a handler every request gets "200 OK" with the body "ok". The destructor
// closes every socket, ends every pause and joins the threads. Safe from any thread.
class RecordingServer {
 public:
  // The answering side of one connection, for the handler.
  class Connection {
   public:
    // Writes `text` as it is; false once the peer is gone.
    bool send(std::string_view text) {
      while (!text.empty()) {
        const ssize_t n = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
      }
      return true;
    }
    // Waits `duration`, or less when the server stops; false when it stopped.
    bool pause(std::chrono::milliseconds duration) {
      std::unique_lock lock(server_.mutex_);
      return !server_.changed_.wait_for(lock, duration, [&] { return server_.stopping_; });
    }
    // Waits until `predicate` (read under the server's lock, see notify()) holds, the server
    // stops or `limit` passes; returns whether the predicate held.
    bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds limit) {
      std::unique_lock lock(server_.mutex_);
      server_.changed_.wait_for(lock, limit, [&] { return server_.stopping_ || predicate(); });
      return predicate();
    }
    // Ends the connection: nothing more is read or answered on it.
    void close() { closed_ = true; }

   private:
    friend class RecordingServer;
    Connection(RecordingServer& server, int fd) : server_(server), fd_(fd) {}
    RecordingServer& server_;
    int fd_;
    bool closed_ = false;
  };
  using Handler = std::function<void(Connection&, const RawRequest&)>;

  explicit RecordingServer(Handler handler = nullptr) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 64);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~RecordingServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
    }
    changed_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
    ::close(listener_);
  }
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  // "http://127.0.0.1:<port>" + path.
  std::string url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Every request so far, in the order they arrived.
  std::vector<RawRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Waits until `count` requests arrived; returns whether they did within `limit`.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
  }
  // Runs `change` under the lock that Connection::waitUntil reads its predicate under, and wakes
  // the handlers that wait.
  void notify(const std::function<void()>& change) {
    {
      std::lock_guard lock(mutex_);
      change();
    }
    changed_.notify_all();
  }

 private:
  void acceptLoop() {
    int accepted = 0;
    for (;;) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      std::lock_guard lock(mutex_);
      if (stopping_) {
        if (client >= 0) ::close(client);
        return;
      }
      if (client < 0) continue;
      clients_.push_back(client);
      threads_.emplace_back([this, client, number = ++accepted] { serve(client, number); });
    }
  }

  // Reads one request into `request`, keeping what follows it in `buffer`; false when the peer
  // left or sent more than a test's request would.
  static bool readRequest(int fd, std::string& buffer, RawRequest& request) {
    char chunk[16384];
    auto fill = [&] {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<std::size_t>(n));
      return buffer.size() < (64u << 20);
    };
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return false;
    }
    request.head = buffer.substr(0, end + 2);
    buffer.erase(0, end + 4);
    const std::string length = request.header("Content-Length");
    const std::size_t bodyLength = length == "<absent>" ? 0 : std::stoul(length);
    while (buffer.size() < bodyLength) {
      if (!fill()) return false;
    }
    request.body = buffer.substr(0, bodyLength);
    buffer.erase(0, bodyLength);
    return true;
  }

  void serve(int fd, int number) {
    std::string buffer;
    Connection connection(*this, fd);
    for (int onConnection = 1; !connection.closed_; ++onConnection) {
      RawRequest request;
      if (!readRequest(fd, buffer, request)) break;
      request.connection = number;
      request.onConnection = onConnection;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      changed_.notify_all();
      if (handler_) {
        handler_(connection, request);
      } else {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
      }
    }
    std::lock_guard lock(mutex_);
    ::shutdown(fd, SHUT_RDWR);
    clients_.erase(std::remove(clients_.begin(), clients_.end(), fd), clients_.end());
    ::close(fd);
  }

  const Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;  // guards everything below, and what notify() changes
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<int> clients_;
  std::vector<std::thread> threads_;
  std::vector<RawRequest> requests_;
};

}  // namespace platform::testing
