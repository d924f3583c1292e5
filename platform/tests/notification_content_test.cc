/*
 * Checks that notification attachments are accepted or refused by the type their file extension
 * names and by their size, and that copies of notification content keep their own titles. Each
 * attachment case writes a file of an exact size under a temporary home, turns it into a file URL
 * and expects either the matching type and identifier, or no attachment with a code in
 * "UNErrorDomain".
 */
#include "platform/usernotifications/notification_content.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/temp_home.h"

namespace {

namespace fs = std::filesystem;
using platform::UNNotificationAttachment;

TEST(UNNotificationAttachment, AcceptsKnownTypesWithinTheirSize) {
  platform::testing::TempHome home;
  const fs::path dir = home.path() / "attachments";
  fs::create_directories(dir);
  auto makeFile = [&](const std::string& name, std::uintmax_t bytes) {
    std::ofstream(dir / name) << "x";
    // The one-byte file is grown to exactly the case's size, so limits such as 10 * MB against 10
    // * MB + 1 land on the boundary.
    fs::resize_file(dir / name, bytes);
    return platform::URL::fileURLWithPath((dir / name).string());
  };
  constexpr std::uintmax_t MB = 1024 * 1024;
  struct Case {
    const char* name;
    std::uintmax_t bytes;
    const char* type;  // nullptr: refused
    std::int64_t code;
  };
  // clang-format off
  const Case cases[] = {
      {"a.png", 10 * MB, "public.png", 0},
      {"b.PNG", 1, "public.png", 0},
      {"c.Jpeg", 1, "public.jpeg", 0},
      {"d.gif", 1, "com.compuserve.gif", 0},
      {"e.mp3", 5 * MB, "public.mp3", 0},
      {"f.mp4", 50 * MB, "public.mpeg-4", 0},
      {"g.png", 10 * MB + 1, nullptr, 102},
      {"h.wav", 5 * MB + 1, nullptr, 102},
      {"i.png?x=1", 1, nullptr, 101},
      {"j.txt", 1, nullptr, 101},
      {"noextension", 1, nullptr, 101},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Error error;
    auto attachment =
        UNNotificationAttachment::attachment("id", makeFile(c.name, c.bytes), {}, &error);
    // This is an assertion, so a wrong outcome stops the case before the optional is dereferenced.
    ASSERT_EQ(attachment.has_value(), c.type != nullptr);
    if (attachment) {
      EXPECT_EQ(attachment->type(), c.type);
      EXPECT_EQ(attachment->identifier(), "id");
    } else {
      EXPECT_EQ(error.code, c.code);
      EXPECT_EQ(error.domain, "UNErrorDomain");
    }
  }
  // A file that was never written and a non-file URL are refused too; no error pointer is passed
  // here.
  EXPECT_FALSE(UNNotificationAttachment::attachment(
      "id", platform::URL::fileURLWithPath((dir / "gone.png").string())));
  EXPECT_FALSE(
      UNNotificationAttachment::attachment("id", *platform::URL::string("http://h/a.png")));
}

TEST(UNNotificationContent, CopiesAreIndependent) {
  platform::UNMutableNotificationContent original;
  original.setTitle("a");
  // The mutable copy is changed to "b" and then frozen, and only after that is "c" set, so each of
  // the three objects must hold its own title.
  auto copy = original.mutableCopy();
  copy->setTitle("b");
  auto frozen = copy->copy();
  copy->setTitle("c");
  EXPECT_EQ(original.title(), "a");
  EXPECT_EQ(frozen->title(), "b");
}

}  // namespace
