#include "platform/usernotifications/pending_request_store.h"

#include <simdjson.h>

#include <chrono>
#include <map>

#include "platform/foundation/json.h"
#include "platform/foundation/tagged_value.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace platform {

namespace {

// ---- stored form ----

const std::pair<const char*, std::optional<std::int64_t> DateComponents::*> kComponentFields[] = {
    {"era", &DateComponents::era},       {"year", &DateComponents::year},
    {"month", &DateComponents::month},   {"day", &DateComponents::day},
    {"hour", &DateComponents::hour},     {"minute", &DateComponents::minute},
    {"second", &DateComponents::second}, {"weekday", &DateComponents::weekday},
};

std::optional<Value> encodeTrigger(const UNNotificationTrigger* trigger) {
  if (!trigger) return Value();
  Dictionary out;
  if (const auto* calendar = dynamic_cast<const UNCalendarNotificationTrigger*>(trigger)) {
    Dictionary components;
    for (const auto& [name, field] : kComponentFields) {
      if (const auto& value = calendar->dateComponents().*field) {
        components.set(name, static_cast<long long>(*value));
      }
    }
    out.set("type", "calendar");
    out.set("dateComponents", std::move(components));
  } else if (const auto* interval =
                 dynamic_cast<const UNTimeIntervalNotificationTrigger*>(trigger)) {
    out.set("type", "timeInterval");
    out.set("timeInterval", interval->timeInterval());
    out.set("startDate", interval->startDate().secondsSince1970);
  } else if (dynamic_cast<const UNPushNotificationTrigger*>(trigger)) {
    out.set("type", "push");
  } else {
    return std::nullopt;  // a trigger kind the store does not know
  }
  out.set("repeats", trigger->repeats());
  return Value(std::move(out));
}

// Reads a stored request straight from the reader's document, without a value tree.
class StoredReader {
 public:
  explicit StoredReader(simdjson::dom::object object) : object_(object) {}

  bool text(const char* key, std::string& out) const {
    std::string_view view;
    if (object_[key].get_string().get(view) != simdjson::SUCCESS) return false;
    out.assign(view);
    return true;
  }
  // A missing text reads as empty; one of another type fails.
  bool optionalText(const char* key, std::string& out) const { return !has(key) || text(key, out); }
  bool integer(const char* key, std::int64_t& out) const {
    return object_[key].get_int64().get(out) == simdjson::SUCCESS;
  }
  bool number(const char* key, double& out) const {
    return object_[key].get_double().get(out) == simdjson::SUCCESS;
  }
  bool boolean(const char* key, bool& out) const {
    return object_[key].get_bool().get(out) == simdjson::SUCCESS;
  }
  bool has(const char* key) const { return object_[key].error() == simdjson::SUCCESS; }
  bool object(const char* key, simdjson::dom::object& out) const {
    return object_[key].get_object().get(out) == simdjson::SUCCESS;
  }
  bool array(const char* key, simdjson::dom::array& out) const {
    return object_[key].get_array().get(out) == simdjson::SUCCESS;
  }
  bool isNull(const char* key) const { return object_[key].is_null(); }

 private:
  simdjson::dom::object object_;
};

std::optional<std::shared_ptr<const UNNotificationTrigger>> decodeTrigger(
    const StoredReader& stored) {
  if (stored.isNull("trigger")) return std::shared_ptr<const UNNotificationTrigger>();
  simdjson::dom::object object;
  if (!stored.object("trigger", object)) return std::nullopt;
  const StoredReader trigger(object);
  std::string type;
  bool repeats = false;
  if (!trigger.text("type", type) || !trigger.boolean("repeats", repeats)) return std::nullopt;
  if (type == "calendar") {
    simdjson::dom::object fields;
    if (!trigger.object("dateComponents", fields)) return std::nullopt;
    const StoredReader reader(fields);
    DateComponents components;
    for (const auto& [name, field] : kComponentFields) {
      std::int64_t value = 0;
      if (reader.integer(name, value)) {
        components.*field = value;
      } else if (reader.has(name)) {
        return std::nullopt;
      }
    }
    return std::make_shared<const UNCalendarNotificationTrigger>(std::move(components), repeats);
  }
  if (type == "timeInterval") {
    double interval = 0, start = 0;
    if (!trigger.number("timeInterval", interval) || !trigger.number("startDate", start)) {
      return std::nullopt;
    }
    auto made = UNTimeIntervalNotificationTrigger::make(interval, repeats, Date{start});
    if (!made) return std::nullopt;
    return made;
  }
  if (type == "push") return std::make_shared<const UNPushNotificationTrigger>();
  return std::nullopt;
}

}  // namespace

std::optional<PendingRequestCoding::Stored> PendingRequestCoding::encode(
    const UNNotificationRequest& request) {
  const UNNotificationContent& content = request.content();
  auto userInfo = encodeTaggedText(Value(content.userInfo()));
  auto trigger = encodeTrigger(request.trigger().get());
  if (!userInfo || !trigger) return std::nullopt;

  // Empty texts and lists are left out; reading takes a missing one as empty.
  Dictionary stored;
  stored.set("title", content.title());
  if (!content.subtitle().empty()) stored.set("subtitle", content.subtitle());
  stored.set("body", content.body());
  if (content.badge()) stored.set("badge", static_cast<long long>(*content.badge()));
  if (const auto& sound = content.sound()) {
    Dictionary soundValue;
    if (sound->name) soundValue.set("name", *sound->name);
    stored.set("sound", std::move(soundValue));
  }
  stored.set("interruptionLevel", static_cast<long long>(content.interruptionLevel()));
  Array attachments;
  for (const auto& attachment : content.attachments()) {
    attachments.push_back(Value(Dictionary{{"identifier", attachment.identifier()},
                                           {"path", attachment.url().path()},
                                           {"type", attachment.type()}}));
  }
  if (!attachments.empty()) stored.set("attachments", std::move(attachments));
  if (!content.categoryIdentifier().empty()) {
    stored.set("categoryIdentifier", content.categoryIdentifier());
  }
  if (!content.threadIdentifier().empty()) {
    stored.set("threadIdentifier", content.threadIdentifier());
  }
  stored.set("trigger", std::move(*trigger));
  auto text = JSONSerialization::data(Value(std::move(stored)));
  if (!text) return std::nullopt;
  return Stored{std::move(*text), std::move(*userInfo)};
}

std::optional<UNNotificationRequest> PendingRequestCoding::decode(std::string identifier,
                                                                  std::string_view request,
                                                                  std::string_view userInfo) {
  thread_local simdjson::dom::parser parser;
  // One padded copy per thread, reused: no allocation per row.
  thread_local std::string padded;
  padded.assign(request);
  padded.append(simdjson::SIMDJSON_PADDING, '\0');
  simdjson::dom::object root;
  if (parser.parse(padded.data(), request.size(), false).get_object().get(root) !=
      simdjson::SUCCESS)
    return std::nullopt;
  const StoredReader stored(root);

  auto content = std::make_shared<UNMutableNotificationContent>();
  std::string title, subtitle, body, category, thread;
  std::int64_t level = 0;
  if (!stored.text("title", title) || !stored.text("body", body) ||
      !stored.optionalText("subtitle", subtitle) ||
      !stored.optionalText("categoryIdentifier", category) ||
      !stored.optionalText("threadIdentifier", thread) ||
      !stored.integer("interruptionLevel", level) || level < 0 || level > 3) {
    return std::nullopt;
  }
  content->setTitle(std::move(title));
  content->setSubtitle(std::move(subtitle));
  content->setBody(std::move(body));
  content->setCategoryIdentifier(std::move(category));
  content->setThreadIdentifier(std::move(thread));
  content->setInterruptionLevel(static_cast<UNNotificationInterruptionLevel>(level));
  if (stored.has("badge")) {
    std::int64_t badge = 0;
    if (!stored.integer("badge", badge)) return std::nullopt;
    content->setBadge(badge);
  }
  if (stored.has("sound")) {
    simdjson::dom::object sound;
    if (!stored.object("sound", sound)) return std::nullopt;
    std::string name;
    content->setSound(StoredReader(sound).text("name", name)
                          ? UNNotificationSound::soundNamed(std::move(name))
                          : UNNotificationSound::defaultSound());
  }
  std::vector<UNNotificationAttachment> restored;
  if (stored.has("attachments")) {
    simdjson::dom::array attachments;
    if (!stored.array("attachments", attachments)) return std::nullopt;
    restored.reserve(attachments.size());
    for (simdjson::dom::element element : attachments) {
      simdjson::dom::object object;
      if (element.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
      const StoredReader attachment(object);
      std::string attachmentIdentifier, path, type;
      if (!attachment.text("identifier", attachmentIdentifier) || !attachment.text("path", path) ||
          !attachment.text("type", type)) {
        return std::nullopt;
      }
      restored.push_back(UNNotificationAttachment(std::move(attachmentIdentifier),
                                                  URL::fileURLWithPath(path), std::move(type)));
    }
  }
  content->setAttachments(std::move(restored));
  auto trigger = decodeTrigger(stored);
  if (!trigger) return std::nullopt;

  auto info = decodeTaggedText(userInfo);
  if (!info || !info->asDictionary()) return std::nullopt;
  content->setUserInfo(std::move(*info->asDictionary()));
  return UNNotificationRequest(std::move(identifier), std::move(content), std::move(*trigger));
}

// ---- the store ----

namespace {

std::mutex gRegistryMutex;
// Objects are never destroyed: callers keep references to them.
std::map<std::filesystem::path, std::unique_ptr<PendingRequestStore>>& registry() {
  static auto* stores = new std::map<std::filesystem::path, std::unique_ptr<PendingRequestStore>>;
  return *stores;
}

void setError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

}  // namespace

PendingRequestStore& PendingRequestStore::at(const std::filesystem::path& file) {
  std::lock_guard lock(gRegistryMutex);
  auto& slot = registry()[file];
  if (!slot) slot.reset(new PendingRequestStore(file));
  return *slot;
}

PendingRequestStore::PendingRequestStore(std::filesystem::path path) : path_(std::move(path)) {}

PendingRequestStore::~PendingRequestStore() = default;

bool PendingRequestStore::ready(std::string* error) {
  if (db_) return true;
  std::error_code ec;
  std::filesystem::create_directories(path_.parent_path(), ec);
  std::string message;
  SQLiteDatabase::OpenOptions options;
  options.readOnly = false;
  options.create = true;
  options.busyTimeout = std::chrono::milliseconds(5000);
  auto db = SQLiteDatabase::open(path_, options, &message);
  // WAL with full sync: a committed change survives a crash, and readers never block it.
  if (!db || !db->execute("PRAGMA journal_mode=WAL;"
                          "PRAGMA synchronous=FULL;"
                          "CREATE TABLE IF NOT EXISTS pending_requests("
                          "  position INTEGER PRIMARY KEY AUTOINCREMENT,"
                          "  identifier TEXT NOT NULL UNIQUE,"
                          "  request TEXT NOT NULL,"
                          "  user_info TEXT NOT NULL);",
                          &message)) {
    setError(error, path_.string() + ": " + message);
    return false;
  }
  auto prepare = [&](const char* sql) { return db->prepare(sql, &message); };
  insert_ =
      prepare("REPLACE INTO pending_requests(identifier, request, user_info) VALUES(?1, ?2, ?3)");
  select_ =
      prepare("SELECT identifier, request, user_info FROM pending_requests ORDER BY position");
  selectIdentifiers_ = prepare("SELECT identifier FROM pending_requests ORDER BY position");
  deleteOne_ = prepare("DELETE FROM pending_requests WHERE identifier = ?1");
  deleteAll_ = prepare("DELETE FROM pending_requests");
  if (!insert_ || !select_ || !selectIdentifiers_ || !deleteOne_ || !deleteAll_) {
    setError(error, path_.string() + ": " + message);
    insert_.reset();
    select_.reset();
    selectIdentifiers_.reset();
    deleteOne_.reset();
    deleteAll_.reset();
    return false;
  }
  db_ = std::move(db);
  return true;
}

bool PendingRequestStore::execute(const char* sql, std::string* error) {
  std::string message;
  if (db_->execute(sql, &message)) return true;
  setError(error, path_.string() + ": " + message);
  return false;
}

bool PendingRequestStore::add(const UNNotificationRequest& request, std::string* error) {
  auto stored = PendingRequestCoding::encode(request);
  if (!stored) {
    setError(error, "the request \"" + request.identifier() +
                        "\" holds a value that cannot be stored (user info must be property-list "
                        "values and finite numbers)");
    return false;
  }
  std::lock_guard lock(mutex_);
  if (!ready(error)) return false;
  // One statement: SQLite makes it one transaction. REPLACE deletes the old row and inserts a
  // new one, so a replaced request moves to the end of the list.
  insert_->bindText(1, request.identifier());
  insert_->bindText(2, stored->request);
  insert_->bindText(3, stored->userInfo);
  const bool done = insert_->step() == SQLiteStatement::Step::done;
  if (!done) setError(error, path_.string() + ": " + db_->errorMessage());
  insert_->reset();
  return done;
}

std::optional<std::vector<UNNotificationRequest>> PendingRequestStore::requests(
    std::string* error, std::size_t* skipped) {
  std::vector<UNNotificationRequest> out;
  std::size_t unreadable = 0;
  std::lock_guard lock(mutex_);
  if (!ready(error)) return std::nullopt;
  // Each row is decoded straight from SQLite's buffer: no copy of the whole list's text.
  SQLiteStatement::Step step;
  while ((step = select_->step()) == SQLiteStatement::Step::row) {
    auto request = PendingRequestCoding::decode(std::string(select_->columnText(0).value_or("")),
                                                select_->columnText(1).value_or(""),
                                                select_->columnText(2).value_or(""));
    if (request) {
      out.push_back(std::move(*request));
    } else {
      ++unreadable;
    }
  }
  const bool failed = step == SQLiteStatement::Step::error;
  if (failed) setError(error, path_.string() + ": " + db_->errorMessage());
  select_->reset();
  if (failed) return std::nullopt;
  if (skipped) *skipped = unreadable;
  return out;
}

std::vector<std::string> PendingRequestStore::identifiers() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  if (!ready(nullptr)) return out;
  while (selectIdentifiers_->step() == SQLiteStatement::Step::row) {
    out.emplace_back(selectIdentifiers_->columnText(0).value_or(""));
  }
  selectIdentifiers_->reset();
  return out;
}

bool PendingRequestStore::remove(const std::vector<std::string>& identifiers, std::string* error) {
  if (identifiers.empty()) return true;
  std::lock_guard lock(mutex_);
  if (!ready(error) || !execute("BEGIN IMMEDIATE", error)) return false;
  for (const auto& identifier : identifiers) {
    deleteOne_->bindText(1, identifier);
    const bool done = deleteOne_->step() == SQLiteStatement::Step::done;
    if (!done) setError(error, path_.string() + ": " + db_->errorMessage());
    deleteOne_->reset();
    if (!done) {
      execute("ROLLBACK", nullptr);
      return false;
    }
  }
  if (execute("COMMIT", error)) return true;
  execute("ROLLBACK", nullptr);
  return false;
}

bool PendingRequestStore::removeAll(std::string* error) {
  std::lock_guard lock(mutex_);
  if (!ready(error)) return false;
  const bool done = deleteAll_->step() == SQLiteStatement::Step::done;
  if (!done) setError(error, path_.string() + ": " + db_->errorMessage());
  deleteAll_->reset();
  return done;
}

}  // namespace platform
