#include "platform/urlsession/response_reader.h"

#include <cstdlib>
#include <string>

#include "platform/foundation/text.h"
#include "platform/urlsession/redirect_policy.h"

namespace platform {

void ResponseReader::restart() {
  status_ = 0;
  headers_ = HTTPHeaders();
  headersComplete_ = false;
  redirects_ = false;
  headerBytes_ = 0;
  received_ = 0;
}

ResponseReader::HeaderLine ResponseReader::readHeaderLine(std::string_view line) {
  headerBytes_ += line.size();
  if (headerBytes_ > kMaximumHeaderBytes) return HeaderLine::tooLong;
  if (line.rfind("HTTP/", 0) == 0) {
    headers_ = HTTPHeaders();
    headersComplete_ = false;
    const std::size_t space = line.find(' ');
    status_ = space == std::string_view::npos
                  ? 0
                  : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    return HeaderLine::kept;
  }
  const std::string_view trimmed = trimmingASCIIWhitespace(line);
  if (trimmed.empty()) {
    headerBytes_ = 0;  // an interim response's headers do not count against the final one's
    // Only a block with a status of 200 or more is the final response's (libcurl refuses a status
    // line it cannot read once the block ends).
    if (status_ < 200 && status_ != 0) return HeaderLine::interimEnd;
    headersComplete_ = true;
    redirects_ = isRedirectStatus(status_) && headers_.value("Location").has_value();
    return HeaderLine::finalEnd;
  }
  const std::size_t colon = trimmed.find(':');
  if (colon != std::string_view::npos) {
    headers_.set(trimmingASCIIWhitespace(trimmed.substr(0, colon)),
                 trimmingASCIIWhitespace(trimmed.substr(colon + 1)));
  }
  return HeaderLine::kept;
}

bool ResponseReader::bodyFollows(std::string_view method) const {
  return method != "HEAD" && status_ != 204 && status_ != 304;
}

ResponseReader::BodyPiece ResponseReader::readBody(std::size_t length,
                                                   const std::optional<std::int64_t>& limit) {
  if (redirects_) return BodyPiece::skip;
  if (exceeds(received_ + static_cast<std::int64_t>(length), limit)) return BodyPiece::overLimit;
  received_ += static_cast<std::int64_t>(length);
  return BodyPiece::take;
}

bool ResponseReader::keep(const char* data, std::size_t length) {
  // Nothing is reserved from the announced length: a peer's header never sizes our memory.
  if (file_) return file_->append(data, length);
  body_.insert(body_.end(), data, data + length);
  return true;
}

}  // namespace platform
