// A push backend on loopback for tests and the demo: checks signatures, records what arrives,
// and answers as a test asks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

namespace pushtools {

// Serves the three signed endpoints ("velmar/v1/token_register", "velmar/v1/token_deregister",
// "velmar/v1/live_activity_token_register") and the unsigned tracking endpoint
// ("track/v1/push-received") on 127.0.0.1. A signed request whose "velmar-sign" is not the MD5
// of body + secret + "velmar-req-ts", or whose "production-id"/"velmar-api-key" do not match, is
// refused with HTTP 401 and status code 4001. Every request is recorded, refused or not. All
// operations are safe from any thread; handlers run on the server's threads.
class PushBackend {
 public:
  // The tracking endpoint's path (the last-activity records).
  static constexpr const char* kTrackingPath = "track/v1/push-received";

  struct Credentials {
    std::string productionId;
    std::string keyId;
    std::string secret;
  };

  // How to answer an accepted request.
  enum class ReplyKind {
    code,       // HTTP 200 with {"status":{"code":<code>,"message":...}}
    httpError,  // HTTP <httpStatus> (500 unless set) with the same JSON body
    notJSON,    // HTTP 502 with an HTML page
    stall,      // no answer for `stall` (or until releaseStalls() or stop()), then as `code`
    close,      // the connection is closed without any answer
  };
  struct Reply {
    ReplyKind kind = ReplyKind::code;
    std::int64_t code = 0;
    int httpStatus = 500;
    std::chrono::milliseconds stall{0};
  };

  // One request as it arrived.
  struct Received {
    std::string path;                            // without the leading "/"
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::optional<platform::Dictionary> json;  // the body when it is a JSON object
    bool signatureValid = false;               // always false for the tracking endpoint
    bool accepted = false;                     // not refused for its signature

    // The header's value, or "" when absent.
    std::string header(const std::string& name) const;
  };

  explicit PushBackend(Credentials credentials);
  ~PushBackend();
  PushBackend(const PushBackend&) = delete;
  PushBackend& operator=(const PushBackend&) = delete;

  // Listens on 127.0.0.1:`port` (0: an ephemeral port). Returns false when binding fails.
  bool start(int port = 0);
  // Ends stalled answers and stops serving; also done by the destructor.
  void stop();
  // Ends the stalls under way now: their answers go out at once.
  void releaseStalls();

  int port() const;
  // "http://127.0.0.1:<port>/": the base URL the kit takes.
  std::string baseURL() const;

  // The answer for `path` from now on (default: code 0).
  void setReply(const std::string& path, Reply reply);
  // Answers for the next requests to `path`, one each, before the default applies again.
  void queueReplies(const std::string& path, std::vector<Reply> replies);

  // What arrived, in order; optionally only for one path.
  std::vector<Received> received() const;
  std::vector<Received> received(const std::string& path) const;
  // Waits until `count` requests arrived in all; returns whether they did before `timeout`.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  // Forgets what arrived.
  void clearReceived();
  // Forgets what arrived and every reply set or queued.
  void reset();

  // Whether `sign` is the MD5 of body + secret + timestamp.
  static bool verifySignature(const std::string& body, const std::string& secret,
                              const std::string& timestamp, const std::string& sign);

 private:
  struct Server;
  Reply takeReply(const std::string& path);
  void record(Received received);

  const Credentials credentials_;
  std::unique_ptr<Server> server_;
  mutable std::mutex mutex_;  // guards everything below
  mutable std::condition_variable changed_;
  std::map<std::string, Reply> replies_;
  std::map<std::string, std::vector<Reply>> queued_;
  std::vector<Received> received_;
  bool stopping_ = false;
  std::uint64_t stallGeneration_ = 0;  // moves on at every releaseStalls()
};

}  // namespace pushtools
