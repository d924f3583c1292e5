/*
 * Writes labelled lines to the system log and splits long ones. ChunkedOSLogWriter::write turns to
 * chunkBudget() and splitMessage() once the label plus message exceed the limit. splitMessage
 * walks grapheme clusters and tracks the last white space to choose each cut.
 * oversizeMessagesEnabled() reads the host app's log preferences to choose between the two limits.
 */
#include "os_log_writer.h"

#include <algorithm>
#include <charconv>

#include "platform/foundation/grapheme_clusters.h"
#include "platform/foundation/random.h"

namespace zodarid {

namespace {

using platform::OSLogType;

bool isWhitespace(std::string_view character) {
  if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) {
    const char c = character[0];
    // ASCII fast path: space plus tab, line feed, vertical tab, form feed and carriage return
    // ('\t' to '\r'). Any other character, including multi-byte clusters, goes to the platform
    // test.
    return c == ' ' || (c >= '\t' && c <= '\r');
  }
  return platform::isWhitespaceCharacter(character);
}

const platform::Dictionary* dictionaryEntry(const platform::Dictionary* in, std::string_view key) {
  const platform::Value* value = in ? in->find(key) : nullptr;
  return value ? value->asDictionary() : nullptr;
}

// The "Enable-Oversize-Messages" Boolean of an options dictionary, if it has one.
std::optional<bool> oversizeSwitch(const platform::Dictionary* options) {
  const platform::Value* value = options ? options->find("Enable-Oversize-Messages") : nullptr;
  // Only a Boolean value counts; a value of another type gives nullopt, as if the key were absent.
  const bool* flag = value ? value->asBool() : nullptr;
  return flag ? std::optional<bool>(*flag) : std::nullopt;
}

}  // namespace

void DirectOSLogWriter::write(std::string_view label, std::string_view message,
                              std::int64_t) const {
  // The limit is ignored here, and the enabled test comes first so nothing is passed to the log
  // for a disabled type.
  if (!osl_.isEnabled(OSLogType::default_)) return;
  osl_.log(OSLogType::default_, "%{public}s%{public}s", {label, message});
}

void ChunkedOSLogWriter::write(std::string_view label, std::string_view message,
                               std::int64_t limit) const {
  // For example, a 100-byte label and a 900-byte message with limit 1000 total exactly 1000 and
  // are written whole.
  if (static_cast<std::int64_t>(label.size() + message.size()) <= limit) {
    if (osl_.isEnabled(OSLogType::default_)) {
      osl_.log(OSLogType::default_, "%{public}s%{public}s", {label, message});
    }
    return;
  }
  char id[8];
  // next(0x10000) is below 65536, so its base-16 text takes at most four of the eight bytes.
  const char* idEnd =
      std::to_chars(id, id + sizeof id, platform::SystemRandomNumberGenerator::next(0x10000), 16)
          .ptr;
  const std::vector<std::string_view> chunks =
      splitMessage(message, chunkBudget(label.size(), limit));
  const std::string count = std::to_string(chunks.size());
  std::string prefix;
  // The prefix is rebuilt for each chunk; for example, the second of three chunks with id "f0"
  // gets "[2/3#f0] ".
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    prefix.assign("[");
    prefix += std::to_string(i + 1);
    prefix += '/';
    prefix += count;
    prefix += '#';
    prefix.append(id, static_cast<std::size_t>(idEnd - id));
    prefix += "] ";
    if (osl_.isEnabled(OSLogType::default_)) {
      osl_.log(OSLogType::default_, "%{public}s%{public}s%{public}s", {label, prefix, chunks[i]});
    }
  }
}

std::int64_t chunkBudget(std::size_t labelBytes, std::int64_t limit) {
  // For example, label 100 and limit 1000 give 876. Label 990 gives -14, which is raised to 16, so
  // a long label still leaves room for text.
  return std::max<std::int64_t>(limit - static_cast<std::int64_t>(labelBytes) - 24, 16);
}

std::vector<std::string_view> splitMessage(std::string_view message, std::int64_t budget) {
  if (budget <= 0) return {message};
  std::vector<std::string_view> chunks;
  if (message.empty()) return chunks;
  const auto limit = static_cast<std::size_t>(budget);
  constexpr auto none = std::string_view::npos;

  platform::GraphemeClusters characters(message);
  std::size_t start = 0;          // where the current chunk begins
  std::size_t taken = 0;          // end of the characters taken into it
  std::size_t afterSpace = none;  // just after its last white-space character
  std::optional<std::size_t> end = characters.next();
  while (end) {
    // Trace with budget 10 and "hello world foo": the space ends at 6, so afterSpace becomes 6. At
    // "d" (end 11), 11 is past the budget, so the cut falls at 6 and gives "hello ". "d" is then
    // retried against the new start, and "world foo" becomes the last chunk.
    if (*end - start <= limit) {
      if (isWhitespace(message.substr(taken, *end - taken))) afterSpace = *end;
      taken = *end;
      end = characters.next();
      continue;
    }
    // The character [taken, *end) does not fit: cut after the last white space, else before the
    // character, else (an empty chunk) after it.
    const std::size_t cut = afterSpace != none ? afterSpace : taken > start ? taken : *end;
    chunks.push_back(message.substr(start, cut - start));
    start = cut;
    afterSpace = none;  // what moves on to the next chunk holds no white space
    // The character is consumed only when it went into the chunk just cut; otherwise it is tried
    // again against the new start.
    if (cut == *end) {
      taken = *end;
      end = characters.next();
    }
  }
  // The remainder, which always fits the budget, becomes the last chunk.
  if (taken > start) chunks.push_back(message.substr(start, taken - start));
  return chunks;
}

bool oversizeMessagesEnabled(const platform::Dictionary& infoDictionary, std::string_view subsystem,
                             std::string_view category) {
  const platform::Dictionary* preferences = dictionaryEntry(&infoDictionary, "OSLogPreferences");
  const platform::Dictionary* forSubsystem = dictionaryEntry(preferences, subsystem);
  // If the subsystem has no entry, the result is off, whatever the category says.
  if (!forSubsystem) return false;
  if (auto flag = oversizeSwitch(dictionaryEntry(forSubsystem, category))) return *flag;
  return oversizeSwitch(dictionaryEntry(forSubsystem, "DEFAULT-OPTIONS")).value_or(false);
}

}  // namespace zodarid
