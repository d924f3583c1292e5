// Writers of log lines to the system log: whole, or split into numbered chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/oslog/os_log.h"

namespace zodarid {

// The line limits in bytes: the usual one, and the one for oversize messages.
inline constexpr std::int64_t kLineLimit = 1000;
inline constexpr std::int64_t kOversizeLineLimit = 32000;

// Writes one labelled line to the system log. Implementations keep no mutable state: safe from
// any thread.
class OSLogWriting {
 public:
  virtual ~OSLogWriting() = default;
  // Writes `label` and `message` as the writer does; `limit` is the line limit in bytes.
  virtual void write(std::string_view label, std::string_view message,
                     std::int64_t limit) const = 0;
};

// Writes every line whole, as one message of the default type ("%{public}s%{public}s": label,
// message) when that type is enabled for its handle; the limit is not used.
class DirectOSLogWriter final : public OSLogWriting {
 public:
  explicit DirectOSLogWriter(platform::OSLog osl) : osl_(std::move(osl)) {}
  void write(std::string_view label, std::string_view message, std::int64_t limit) const override;

 private:
  platform::OSLog osl_;
};

// Writes a line whose label and message fit the limit whole; splits a longer one into chunks of
// at most chunkBudget() bytes, each written as label, "[i/n#id] " and the chunk text
// ("%{public}s%{public}s%{public}s"), with one random 16-bit id in lower-case hexadecimal for all
// chunks of the line. Each message is written only when the default type is enabled for the
// handle, tested for every chunk.
class ChunkedOSLogWriter final : public OSLogWriting {
 public:
  explicit ChunkedOSLogWriter(platform::OSLog osl) : osl_(std::move(osl)) {}
  void write(std::string_view label, std::string_view message, std::int64_t limit) const override;

 private:
  platform::OSLog osl_;
};

// The bytes a chunk may hold next to a label of `labelBytes`: the limit less the label and 24
// bytes for the chunk prefix and the system log's own, but at least 16.
std::int64_t chunkBudget(std::size_t labelBytes, std::int64_t limit);

// Splits `message` into chunks of at most `budget` bytes on character (grapheme cluster)
// boundaries. A chunk that must be cut ends just after its last white-space character, so words
// stay whole and the white space stays with the earlier chunk; without white space it ends before
// the character that would not fit, but holds at least one character, so a character larger than
// the budget makes a chunk of its own. An empty message gives no chunk; a budget of 0 or less
// gives the whole message as the only chunk. The chunks view `message`.
std::vector<std::string_view> splitMessage(std::string_view message, std::int64_t budget);

// Whether the host app enables oversize messages for `subsystem` and `category` in its
// information dictionary's "OSLogPreferences": the category's "Enable-Oversize-Messages" when it
// is a Boolean (a false is final), else the subsystem's "DEFAULT-OPTIONS" one, else off.
bool oversizeMessagesEnabled(const platform::Dictionary& infoDictionary, std::string_view subsystem,
                             std::string_view category);

}  // namespace zodarid
