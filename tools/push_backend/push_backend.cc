/*
 * Runs a push backend behind one loopback HTTP server: start() registers a single handler on every
 * endpoint, which records each request, checks the signature and identifiers on all but the
 * tracking path, then answers with the reply chosen for that path. Recorded requests, set and
 * queued replies, the stop flag and the stall generation share one mutex, and each change a waiter
 * watches is followed by a notify on `changed_`. stop() wakes stalled handlers before it stops the
 * server.
 */
#include "push_backend.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/crypto/md5.h"
#include "platform/foundation/json.h"
#include "platform/foundation/text.h"
#include "platform/testing/loopback_server.h"

namespace pushtools {

namespace {

const char* kSignedPaths[] = {"velmar/v1/token_register", "velmar/v1/token_deregister",
                              "velmar/v1/live_activity_token_register"};

// statusBody(4001, "x") gives {"status":{"code":4001,"message":"x"}}, the shape of every JSON
// answer here.
std::string statusBody(std::int64_t code, const std::string& message) {
  platform::Dictionary status{{"code", static_cast<long long>(code)}, {"message", message}};
  return *platform::JSONSerialization::data(
      platform::Value(platform::Dictionary{{"status", platform::Value(std::move(status))}}));
}

// Closes the server's side of the connection to the client at 127.0.0.1:`remotePort` without a
// word: finds the socket among the process's descriptors by its two ends and shuts it down, so the
// client sees the connection end before any answer. The calling thread then ignores SIGPIPE,
// since the server will still try to write its answer to that socket.
void closeConnection(int localPort, int remotePort) {
  // SIGPIPE stays blocked for this handler thread after return; other threads are untouched.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  DIR* descriptors = ::opendir("/proc/self/fd");
  if (!descriptors) return;
  while (const dirent* entry = ::readdir(descriptors)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips entries that are not plain numbers and the descriptor of this directory listing
    // itself.
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(descriptors)) continue;
    sockaddr_in local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) !=
            0 ||
        ::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        local.sin_family != AF_INET || peer.sin_family != AF_INET) {
      continue;
    }
    // A client socket in this same process has the two ports the other way round, so only the
    // server's end matches.
    if (ntohs(local.sin_port) == localPort && ntohs(peer.sin_port) == remotePort) {
      ::shutdown(static_cast<int>(fd), SHUT_RDWR);
      break;
    }
  }
  ::closedir(descriptors);
}

}  // namespace

struct PushBackend::Server {
  platform::testing::LoopbackServer loopback;
};

std::string PushBackend::Received::header(const std::string& name) const {
  auto it = headers.find(platform::asciiLowercased(name));
  return it == headers.end() ? "" : it->second;
}

PushBackend::PushBackend(Credentials credentials)
    : credentials_(std::move(credentials)), server_(std::make_unique<Server>()) {}

PushBackend::~PushBackend() { stop(); }

bool PushBackend::verifySignature(const std::string& body, const std::string& secret,
                                  const std::string& timestamp, const std::string& sign) {
  using platform::Insecure::MD5;
  // A timestamp such as "123" passes the digit check; "" or "12a" fails before any hashing.
  return !timestamp.empty() && std::all_of(timestamp.begin(), timestamp.end(), [](unsigned char c) {
    return std::isdigit(c);
  }) && MD5::hexString(MD5::hash(body + secret + timestamp)) == sign;
}

bool PushBackend::start(int port) {
  auto& http = server_->loopback.server();
  auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    Received received;
    // Drops the leading "/", giving the form used by kSignedPaths, kTrackingPath, setReply and
    // received(path).
    received.path = request.path.substr(1);
    for (const auto& [name, value] : request.headers)
      received.headers[platform::asciiLowercased(name)] = value;
    received.body = request.body;
    // json stays empty when the body is not JSON, or is a JSON array or scalar.
    if (auto parsed = platform::JSONSerialization::jsonObject(request.body);
        parsed && parsed->asDictionary()) {
      received.json = std::move(*parsed->asDictionary());
    }
    // The tracking path is accepted without checks, with signatureValid left false.
    const bool isSigned = received.path != PushBackend::kTrackingPath;
    if (isSigned) {
      received.signatureValid =
          verifySignature(received.body, credentials_.secret, received.header("velmar-req-ts"),
                          received.header("velmar-sign"));
      received.accepted = received.signatureValid &&
                          received.header("production-id") == credentials_.productionId &&
                          received.header("velmar-api-key") == credentials_.keyId;
    } else {
      received.accepted = true;
    }
    const bool accepted = received.accepted;
    const std::string path = received.path;
    // Recorded before any answer, refused or not, so waitForRequests sees a request even while its
    // handler stalls.
    record(std::move(received));

    if (!accepted) {
      response.status = 401;
      response.set_content(statusBody(4001, "invalid signature or credentials"),
                           "application/json");
      return;
    }
    // Only accepted requests take a reply, so a refused request does not use up a queued one.
    Reply reply = takeReply(path);
    if (reply.kind == ReplyKind::stall) {
      std::unique_lock lock(mutex_);
      // Captured under the lock: only a releaseStalls() after this point ends this wait.
      const std::uint64_t generation = stallGeneration_;
      changed_.wait_for(lock, reply.stall,
                        [&] { return stopping_ || stallGeneration_ != generation; });
    }
    switch (reply.kind) {
      case ReplyKind::close:
        // The status is set only so the handler can finish; the shut connection takes no answer.
        closeConnection(request.local_port, request.remote_port);
        response.status = 500;  // never reaches the client
        break;
      case ReplyKind::code:
      // A stall, once ended by timeout, release or stop, answers as code does.
      case ReplyKind::stall:
        response.status = 200;
        response.set_content(statusBody(reply.code, reply.code == 0 ? "success" : "failure"),
                             "application/json");
        break;
      case ReplyKind::httpError:
        response.status = reply.httpStatus;
        response.set_content(statusBody(reply.code, "server error"), "application/json");
        break;
      case ReplyKind::notJSON:
        response.status = 502;
        response.set_content("<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html");
        break;
    }
  };
  for (const char* path : kSignedPaths) http.Post(std::string("/") + path, handler);
  http.Post(std::string("/") + PushBackend::kTrackingPath, handler);

  return server_->loopback.start(port);
}

// The flag is set under the lock, so a handler about to stall sees it in its predicate and does
// not wait out its stall.
void PushBackend::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  server_->loopback.stop();
}

// Ends each wait that captured the old generation; stalls that begin later wait again.
void PushBackend::releaseStalls() {
  {
    std::lock_guard lock(mutex_);
    ++stallGeneration_;
  }
  changed_.notify_all();
}

int PushBackend::port() const { return server_->loopback.port(); }

std::string PushBackend::baseURL() const { return server_->loopback.url("/"); }

void PushBackend::setReply(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[path] = reply;
}

void PushBackend::queueReplies(const std::string& path, std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  auto& queue = queued_[path];
  queue.insert(queue.end(), replies.begin(), replies.end());
}

// Queued replies come first, oldest first; then the one set for the path; else a default Reply,
// HTTP 200 with code 0.
PushBackend::Reply PushBackend::takeReply(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (auto& queue = queued_[path]; !queue.empty()) {
    Reply reply = queue.front();
    queue.erase(queue.begin());
    return reply;
  }
  auto it = replies_.find(path);
  return it == replies_.end() ? Reply{} : it->second;
}

void PushBackend::record(Received received) {
  {
    std::lock_guard lock(mutex_);
    received_.push_back(std::move(received));
  }
  changed_.notify_all();
}

std::vector<PushBackend::Received> PushBackend::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<PushBackend::Received> PushBackend::received(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<Received> out;
  for (const auto& r : received_) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

// Counts every request since the last clear, not only new ones: after three arrived,
// waitForRequests(3, …) returns true at once.
bool PushBackend::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

void PushBackend::clearReceived() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

// The stop flag and stall generation are left as they are.
void PushBackend::reset() {
  std::lock_guard lock(mutex_);
  received_.clear();
  replies_.clear();
  queued_.clear();
}

}  // namespace pushtools
