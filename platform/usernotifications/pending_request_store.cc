#include "platform/usernotifications/pending_request_store.h"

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

std::optional<std::shared_ptr<const UNNotificationTrigger>> decodeTrigger(const Value& stored) {
  if (stored.isNull()) return std::shared_ptr<const UNNotificationTrigger>();
  const Value* type = stored["type"];
  const Value* repeatsValue = stored["repeats"];
  if (!type || !type->asString() || !repeatsValue || !repeatsValue->asBool()) return std::nullopt;
  const bool repeats = *repeatsValue->asBool();
  const std::string& kind = *type->asString();
  if (kind == "calendar") {
    const Value* storedComponents = stored["dateComponents"];
    if (!storedComponents || !storedComponents->asDictionary()) return std::nullopt;
    DateComponents components;
    for (const auto& [name, field] : kComponentFields) {
      if (const Value* value = (*storedComponents)[name]) {
        if (!value->asInt64()) return std::nullopt;
        components.*field = *value->asInt64();
      }
    }
    return std::make_shared<const UNCalendarNotificationTrigger>(std::move(components), repeats);
  }
  if (kind == "timeInterval") {
    const Value* interval = stored["timeInterval"];
    const Value* start = stored["startDate"];
    if (!interval || !interval->asNumber() || !start || !start->asNumber()) return std::nullopt;
    auto trigger = UNTimeIntervalNotificationTrigger::make(*interval->asNumber(), repeats,
                                                           Date{*start->asNumber()});
    if (!trigger) return std::nullopt;
    return trigger;
  }
  if (kind == "push") return std::make_shared<const UNPushNotificationTrigger>();
  return std::nullopt;
}

const std::string* textAt(const Value& dictionary, const char* key) {
  const Value* value = dictionary[key];
  return value ? value->asString() : nullptr;
}

}  // namespace

std::optional<std::string> PendingRequestCoding::encode(const UNNotificationRequest& request) {
  const UNNotificationContent& content = request.content();
  auto userInfo = encodeTagged(Value(content.userInfo()));
  auto trigger = encodeTrigger(request.trigger().get());
  if (!userInfo || !trigger) return std::nullopt;

  Dictionary stored;
  stored.set("title", content.title());
  stored.set("subtitle", content.subtitle());
  stored.set("body", content.body());
  if (content.badge()) stored.set("badge", static_cast<long long>(*content.badge()));
  if (const auto& sound = content.sound()) {
    Dictionary soundValue;
    if (sound->name) soundValue.set("name", *sound->name);
    stored.set("sound", std::move(soundValue));
  }
  stored.set("interruptionLevel", static_cast<long long>(content.interruptionLevel()));
  stored.set("userInfo", std::move(*userInfo));
  Array attachments;
  for (const auto& attachment : content.attachments()) {
    attachments.push_back(Value(Dictionary{{"identifier", attachment.identifier()},
                                           {"path", attachment.url().path()},
                                           {"type", attachment.type()}}));
  }
  stored.set("attachments", std::move(attachments));
  stored.set("categoryIdentifier", content.categoryIdentifier());
  stored.set("threadIdentifier", content.threadIdentifier());
  return JSONSerialization::data(
      Value(Dictionary{{"content", Value(std::move(stored))}, {"trigger", std::move(*trigger)}}));
}

std::optional<UNNotificationRequest> PendingRequestCoding::decode(std::string identifier,
                                                                  std::string_view text) {
  auto root = JSONSerialization::jsonObject(text);
  const Value* stored = root ? (*root)["content"] : nullptr;
  const Value* storedTrigger = root ? (*root)["trigger"] : nullptr;
  if (!stored || !stored->asDictionary() || !storedTrigger) return std::nullopt;

  auto content = std::make_shared<UNMutableNotificationContent>();
  const std::string* title = textAt(*stored, "title");
  const std::string* subtitle = textAt(*stored, "subtitle");
  const std::string* body = textAt(*stored, "body");
  const std::string* category = textAt(*stored, "categoryIdentifier");
  const std::string* thread = textAt(*stored, "threadIdentifier");
  const Value* level = (*stored)["interruptionLevel"];
  const Value* storedUserInfo = (*stored)["userInfo"];
  const Value* attachments = (*stored)["attachments"];
  if (!title || !subtitle || !body || !category || !thread || !level || !level->asInt64() ||
      *level->asInt64() < 0 || *level->asInt64() > 3 || !storedUserInfo || !attachments ||
      !attachments->asArray()) {
    return std::nullopt;
  }
  auto userInfo = decodeTagged(*storedUserInfo);
  if (!userInfo || !userInfo->asDictionary()) return std::nullopt;
  content->setTitle(*title);
  content->setSubtitle(*subtitle);
  content->setBody(*body);
  content->setCategoryIdentifier(*category);
  content->setThreadIdentifier(*thread);
  content->setInterruptionLevel(static_cast<UNNotificationInterruptionLevel>(*level->asInt64()));
  content->setUserInfo(std::move(*userInfo->asDictionary()));
  if (const Value* badge = (*stored)["badge"]) {
    if (!badge->asInt64()) return std::nullopt;
    content->setBadge(*badge->asInt64());
  }
  if (const Value* sound = (*stored)["sound"]) {
    if (!sound->asDictionary()) return std::nullopt;
    const std::string* name = textAt(*sound, "name");
    content->setSound(name ? UNNotificationSound::soundNamed(*name)
                           : UNNotificationSound::defaultSound());
  }
  std::vector<UNNotificationAttachment> restored;
  for (const Value& attachment : *attachments->asArray()) {
    const std::string* attachmentIdentifier = textAt(attachment, "identifier");
    const std::string* path = textAt(attachment, "path");
    const std::string* type = textAt(attachment, "type");
    if (!attachmentIdentifier || !path || !type) return std::nullopt;
    restored.push_back(
        UNNotificationAttachment(*attachmentIdentifier, URL::fileURLWithPath(*path), *type));
  }
  content->setAttachments(std::move(restored));

  auto trigger = decodeTrigger(*storedTrigger);
  if (!trigger) return std::nullopt;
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
                          "  request TEXT NOT NULL);",
                          &message)) {
    setError(error, path_.string() + ": " + message);
    return false;
  }
  auto prepare = [&](const char* sql) { return db->prepare(sql, &message); };
  insert_ = prepare("REPLACE INTO pending_requests(identifier, request) VALUES(?1, ?2)");
  select_ = prepare("SELECT identifier, request FROM pending_requests ORDER BY position");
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
  insert_->bindText(2, *stored);
  const bool done = insert_->step() == SQLiteStatement::Step::done;
  if (!done) setError(error, path_.string() + ": " + db_->errorMessage());
  insert_->reset();
  return done;
}

std::optional<std::vector<UNNotificationRequest>> PendingRequestStore::requests(
    std::string* error, std::size_t* skipped) {
  std::vector<std::pair<std::string, std::string>> rows;
  {
    std::lock_guard lock(mutex_);
    if (!ready(error)) return std::nullopt;
    SQLiteStatement::Step step;
    while ((step = select_->step()) == SQLiteStatement::Step::row) {
      rows.emplace_back(std::string(select_->columnText(0).value_or("")),
                        std::string(select_->columnText(1).value_or("")));
    }
    if (step == SQLiteStatement::Step::error) {
      setError(error, path_.string() + ": " + db_->errorMessage());
      select_->reset();
      return std::nullopt;
    }
    select_->reset();
  }
  // Decoding needs no lock: the rows are this call's own copy.
  std::vector<UNNotificationRequest> out;
  out.reserve(rows.size());
  std::size_t unreadable = 0;
  for (auto& [identifier, text] : rows) {
    if (auto request = PendingRequestCoding::decode(std::move(identifier), text)) {
      out.push_back(std::move(*request));
    } else {
      ++unreadable;
    }
  }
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
