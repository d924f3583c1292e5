/*
 * Runs the built widget program as a child process and checks its output, exit code and stderr.
 * Each test fills the container through the fixture's writers with games, record files or damaged
 * files, then runs one command through run() or runProgram. Stdout is parsed as JSON by parsed()
 * and walked with at() and textAt(); PNG output is checked with pngSize(). A successful run needs
 * exit 0 and empty stderr. Bad arguments give exit 2, empty stdout and exactly one stderr line.
 * Damaged input files give warnings while the widget is still drawn.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "GridWidgets/widget_settings.h"
#include "platform/foundation/json.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/testing/subprocess.h"
#include "widget_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;
using Program = widgets::testing::WidgetEnvironment;

// A fixed clock, zone and locale; under LeakSanitizer no summary of suppressed leaks, so stderr
// holds only what the program says.
std::vector<std::string> environment() {
  // A missing LSAN_OPTIONS becomes an empty prefix, so the caller's own options are kept and
  // print_suppressions=0 is added after them.
  const char* lsan = std::getenv("LSAN_OPTIONS");
  return {"PLATFORM_NOW=2026-03-18T23:30:00+01:00", "TZ=Europe/Berlin", "LANG=en_US.UTF-8",
          std::string("LSAN_OPTIONS=") + (lsan ? lsan : "") + ":print_suppressions=0"};
}

platform::testing::ProgramResult run(const std::vector<std::string>& args) {
  // Every run gets this environment's fixed clock, zone and locale, so dates and month names in
  // the output do not depend on the machine.
  return platform::testing::runProgram(GRID_WIDGETS_PROGRAM, args, "", environment());
}

// Returns the parsed stdout; on a parse failure it returns a default Value, so later at() lookups
// record failures instead of dereferencing an empty optional.
Value parsed(const platform::testing::ProgramResult& result) {
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Any warning counts as a failure here, so tests that expect warnings read result.err directly
  // instead.
  EXPECT_EQ(result.err, "");
  auto value = platform::JSONSerialization::jsonObject(result.out);
  EXPECT_TRUE(value) << result.out;
  return value.value_or(Value());
}

// Walks a path of keys: dictionaries look up the key, arrays read it as a decimal index, e.g.
// {"1", "supportedFamilies", "0"} is the second element, its supportedFamilies array, then that
// array's first item.
const Value& at(const Value& value, std::initializer_list<std::string_view> path) {
  // A static default Value stays valid after return, so a missing step yields a reference callers
  // can still query.
  static const Value missing;
  const Value* current = &value;
  for (std::string_view key : path) {
    const Value* next = nullptr;
    if (const platform::Dictionary* dictionary = current->asDictionary()) {
      next = dictionary->find(key);
    } else if (const platform::Array* array = current->asArray()) {
      std::size_t index = std::stoul(std::string(key));
      // An index past the end leaves next null and is reported like a missing key.
      if (index < array->size()) next = &(*array)[index];
    }
    if (!next) {
      ADD_FAILURE() << "no " << key;
      return missing;
    }
    current = next;
  }
  return *current;
}

std::string textAt(const Value& value, std::initializer_list<std::string_view> path) {
  const std::string* text = at(value, path).asString();
  // The sentinel makes a non-string value show up as a readable mismatch in EXPECT_EQ.
  return text ? *text : "<not text>";
}

// Width and height from a PNG file's header.
std::pair<int, int> pngSize(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(24, '\0');
  in.read(bytes.data(), 24);
  // A short read or a wrong eight-byte PNG signature gives {0, 0}, which no size check accepts.
  if (!in || bytes.substr(0, 8) != std::string("\x89PNG\r\n\x1a\n", 8)) return {0, 0};
  // Reads a big-endian 32-bit value; width and height sit at offsets 16 and 20, inside the IHDR
  // chunk that follows the signature.
  auto word = [&](int offset) {
    int value = 0;
    for (int i = 0; i < 4; ++i)
      value = value * 256 + static_cast<unsigned char>(bytes[static_cast<std::size_t>(offset + i)]);
    return value;
  };
  return {word(16), word(20)};
}

// One game and one record file feed list, timeline, placeholder and snapshot for both widget
// kinds.
TEST_F(Program, ListsTheWidgetsAndPrintsEntriesWithTheirFieldNames) {
  const double now = seconds("2026-03-18T23:30:00+01:00");
  writeGames({{.dcDate = "03/05/2026",
               .state = 15,
               .isDc = 1,
               .lastOperationTime = static_cast<std::int64_t>(now) - 13 * 86400}});
  // previousWinTimeInterval is one hour before the clock; the clock is late in the evening, so
  // that win is still on the same local day and isWinToday is true.
  writeFile("operationRecord.json",
            R"({"currentStreakDays":3,"firstOpenTimeString":"2026-01-02 10:00:00",)"
            R"("previousWinTimeInterval":)" +
                std::to_string(now - 3600) + "}");

  const Value list = parsed(run({"list"}));
  ASSERT_TRUE(list.asArray());
  // The list has exactly two kinds, streak first, and the DC widget supports only the medium
  // family.
  ASSERT_EQ(list.asArray()->size(), 2u);
  EXPECT_EQ(textAt(list, {"0", "kind"}), "StreakWidget");
  EXPECT_EQ(textAt(list, {"0", "displayName"}), "Daily Streak");
  EXPECT_EQ(textAt(list, {"1", "kind"}), "DCWidget");
  EXPECT_EQ(textAt(list, {"1", "displayName"}), "Daily Challenge");
  EXPECT_EQ(textAt(list, {"1", "supportedFamilies", "0"}), "systemMedium");
  EXPECT_EQ(at(list, {"1", "supportedFamilies"}).asArray()->size(), 1u);

  const Value dc = parsed(run({"timeline", "DCWidget"}));
  EXPECT_EQ(at(dc, {"entries"}).asArray()->size(), 1u);
  EXPECT_EQ(textAt(dc, {"entries", "0", "date"}), "2026-03-18T23:30:00+01:00");
  EXPECT_EQ(textAt(dc, {"reloadPolicy"}), "after");
  // The reload date is exactly 24 hours after the clock.
  EXPECT_EQ(textAt(dc, {"reloadDate"}), "2026-03-19T23:30:00+01:00");
  EXPECT_EQ(textAt(dc, {"entries", "0", "calendarData", "monthName"}), "March");
  const Value& month = at(dc, {"entries", "0", "calendarData", "currentMonth"});
  EXPECT_EQ(at(month, {"month"}).asInt64(), 3);
  // Only the single written game is won in the current month.
  EXPECT_EQ(at(month, {"winningDays"}).asInt64(), 1);
  const Value& fifth = at(month, {"days", "4"});  // March 2026 starts on a Sunday
  EXPECT_EQ(at(fifth, {"day"}).asInt64(), 5);
  EXPECT_EQ(textAt(fifth, {"gameState"}), "completed");
  EXPECT_EQ(at(fifth, {"isCurrentDay"}), Value(false));
  EXPECT_EQ(at(fifth, {"isInCurrentMonth"}), Value(true));
  EXPECT_EQ(at(fifth, {"actualGameState"}).asInt64(), 15);
  // Day index 6 has no game, and its actualGameState is present but null rather than absent.
  EXPECT_TRUE(at(month, {"days", "6"}).asDictionary()->find("actualGameState")->isNull());
  EXPECT_EQ(at(month, {"days", "17", "isCurrentDay"}), Value(true));
  EXPECT_EQ(at(dc, {"entries", "0", "isDarkMode"}), Value(false));

  const Value streak = parsed(run({"timeline", "StreakWidget"}));
  const Value& entry = at(streak, {"entries", "0"});
  EXPECT_EQ(at(entry, {"livingDays"}).asInt64(), 75);
  EXPECT_EQ(at(entry, {"streakDays"}).asInt64(), 3);
  EXPECT_EQ(at(entry, {"isWinToday"}), Value(true));
  ASSERT_TRUE(at(entry, {"dayInfos"}).asArray());
  EXPECT_EQ(at(entry, {"dayInfos"}).asArray()->size(), 7u);
  // 36 characters is the length of a UUID in its hyphenated text form.
  EXPECT_EQ(textAt(entry, {"dayInfos", "0", "id"}).size(), 36u);
  EXPECT_TRUE(at(entry, {"dayInfos", "0", "weekNum"}).asInt64());
  EXPECT_EQ(at(entry, {"dayInfos", "6", "isGift"}), Value(true));
  EXPECT_TRUE(at(entry, {"dayInfos", "0", "isComplete"}).isBool());
  EXPECT_EQ(at(entry, {"isDarkMode"}), Value(false));

  // The streak placeholder reads nothing; the snapshot is a real entry.
  const Value placeholder = parsed(run({"placeholder", "StreakWidget"}));
  EXPECT_TRUE(at(placeholder, {"dayInfos"}).isNull());
  EXPECT_EQ(at(placeholder, {"streakDays"}).asInt64(), 0);
  const Value snapshot = parsed(run({"snapshot", "StreakWidget"}));
  EXPECT_EQ(at(snapshot, {"streakDays"}).asInt64(), 3);
  const Value dcPlaceholder = parsed(run({"placeholder", "DCWidget"}));
  // Unlike the streak placeholder, the DC placeholder still counts the written game.
  EXPECT_EQ(at(dcPlaceholder, {"calendarData", "currentMonth", "winningDays"}).asInt64(), 1);
}

TEST_F(Program, OpensTheDeepLinkAndRendersPNGFiles) {
  for (const char* kind : {"DCWidget", "StreakWidget"}) {
    SCOPED_TRACE(kind);
    const auto url = run({"url", kind});
    EXPECT_EQ(url.exitCode, 0) << url.err;
    // Both kinds open the same app URL, with a trailing newline.
    EXPECT_EQ(url.out, std::string(widgets::appURLScheme) + "://widget\n");

    const fs::path standard = home_ / (std::string(kind) + ".png");
    const auto rendered = run({"render", kind, "--out", standard.string()});
    EXPECT_EQ(rendered.exitCode, 0) << rendered.err;
    EXPECT_EQ(pngSize(standard), std::make_pair(1092, 510));  // 364 x 170 points at scale 3

    const fs::path small = home_ / (std::string(kind) + "-small.png");
    // 200x100 points at scale 2 give 400 x 200 pixels; "--scale=2" checks the joined form of an
    // option.
    const auto sized = run({"render", kind, "--size", "200x100", "--scale=2", "--out", small});
    EXPECT_EQ(sized.exitCode, 0) << sized.err;
    EXPECT_EQ(pngSize(small), std::make_pair(400, 200));
  }
  const auto unwritable =
      run({"render", "DCWidget", "--out", (home_ / "no" / "such" / "x.png").string()});
  EXPECT_EQ(unwritable.exitCode, 2);
  EXPECT_EQ(std::count(unwritable.err.begin(), unwritable.err.end(), '\n'), 1);

  const auto help = run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("render KIND --out FILE.png"), std::string::npos);
}

// Every case expects exit 2, nothing on stdout and exactly one stderr line holding the case's
// text.
TEST_F(Program, BadInputGetsOneLineAndExitTwo) {
  // A folder named like a PNG triggers the "not a regular file" case.
  fs::create_directories(home_ / "folder.png");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{}, "a command is needed: list, timeline"},
      {{"frobnicate"}, "frobnicate"},
      {{"timeline"}, "KIND is required"},
      {{"timeline", "NoSuchWidget"}, "no widget of kind 'NoSuchWidget'"},
      {{"url", "dcwidget"}, "no widget of kind 'dcwidget'"},
      {{"timeline", "DCWidget", "extra"}, "extra"},
      {{"list", "--bogus"}, "--bogus"},
      {{"render", "DCWidget"}, "--out is required"},
      {{"render", "DCWidget", "--out"}, "--out"},
      {{"render", "DCWidget", "--out", "x.jpg"}, "--out: 'x.jpg' is not a .png file name"},
      {{"render", "DCWidget", "--out", (home_ / "folder.png").string()}, "is not a regular file"},
      {{"render", "DCWidget", "--out", (home_ / "missing" / "x.png").string()},
       "the folder of '" + (home_ / "missing" / "x.png").string() + "'"},
      {{"render", "DCWidget", "--out", "x.png", "--scale", "9"},
       "--scale: '9' is not a number above 0 and at most 4"},
      {{"render", "DCWidget", "--out", "x.png", "--scale", "two"},
       "--scale: 'two' is not a number"},
      {{"render", "DCWidget", "--out", "x.png", "--size", "0x5"},
       "--size: '0x5' is not a size WxH in points"},
      {{"render", "DCWidget", "--out", "x.png", "--size", "12"}, "--size: '12' is not a size WxH"},
      {{"render", "DCWidget", "--out", "x.png", "--size", "axb"}, "--size: 'axb' is not a size"},
      {{"render", "DCWidget", "--out", "x.png", "--size", "300"}, "--size: '300'"},
      {{"url", "DCWidget", "--out", "x.png"}, "--out"},
  };
  // The trace name joins the arguments with spaces, so a failure shows which command line failed.
  for (const auto& c : cases) {
    std::string name;
    for (const auto& arg : c.args) name += arg + " ";
    SCOPED_TRACE(name);
    const auto result = run(c.args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
  // The relative x.png named in several cases is never created, so validation ends every run
  // before anything is written.
  EXPECT_FALSE(fs::exists("x.png"));

  auto environment = ::environment();
  // A bundle path that is not a folder stops even list with exit 2.
  environment.push_back("PLATFORM_BUNDLE=" + (home_ / "no-bundle").string());
  const auto noBundle =
      platform::testing::runProgram(GRID_WIDGETS_PROGRAM, {"list"}, "", environment);
  EXPECT_EQ(noBundle.exitCode, 2);
  EXPECT_NE(
      noBundle.err.find("PLATFORM_BUNDLE: '" + (home_ / "no-bundle").string() + "' is no folder"),
      std::string::npos)
      << noBundle.err;
}

// A broken device profile or record file is a warning, and the widget is still drawn; a size
// outside the medium family is drawn with a warning, the family's own sizes without one.
TEST_F(Program, BrokenFilesAndOddSizesAreWarningsAndTheWidgetIsDrawn) {
  // Device.json is invalid JSON, and the record file is valid JSON but an array, so both warning
  // paths run on every size.
  std::ofstream(home_ / "Device.json") << "{broken";
  std::ofstream(documents_ / "operationRecord.json") << "[1, 2]";
  struct Case {
    std::string size;
    bool sizeWarning;
  };
  // The first three sizes are members of the medium family; 400x200 is not and must add the size
  // warning.
  for (const Case& c : {Case{"364x170", false}, Case{"338x158", false}, Case{"329x155", false},
                        Case{"400x200", true}}) {
    SCOPED_TRACE(c.size);
    const fs::path png = home_ / ("dc-" + c.size + ".png");
    const auto result = run({"render", "DCWidget", "--size", c.size, "--scale", "1", "--out", png});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // A nonzero width shows a valid PNG was written despite the warnings.
    EXPECT_NE(pngSize(png).first, 0);
    EXPECT_NE(result.err.find("warning: " + (home_ / "Device.json").string() +
                              " is not a JSON object; the device's defaults are used"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("operationRecord.json is not a JSON object; drawn from defaults"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("not a size of the medium family") != std::string::npos,
              c.sizeWarning)
        << result.err;
  }
}

// A damaged game database or record file is a warning naming the file and what is wrong with
// it, and the widget is drawn all the same.
TEST_F(Program, DamagedInputFilesAreWarningsThatSayWhatIsWrong) {
  std::string randomBytes;
  // A linear congruential sequence with a fixed seed gives the same 8192 bytes on every run;
  // unsigned arithmetic wraps modulo 2^32, and the char cast keeps bits 16 to 23 of each state.
  for (unsigned i = 0, x = 12345; i < 8192; ++i, x = x * 1103515245 + 12345) {
    randomBytes += static_cast<char>(x >> 16);
  }
  struct Case {
    const char* name;
    const char* kind;
    std::function<void()> damage;
    std::string says;  // after "warning: <the file's path> "
    // Defaults to the database file; the streak cases name the record file instead.
    const char* file = "Sudoku.db";
  };
  const Case cases[] = {
      {"text for a database", "DCWidget", [&] { writeFile("Sudoku.db", std::string(2000, 'x')); },
       "cannot be read as the game database: file is not a database; the month is drawn "
       "without its games"},
      {"random bytes for a database", "DCWidget", [&] { writeFile("Sudoku.db", randomBytes); },
       "cannot be read as the game database: file is not a database"},
      {"a folder for a database", "DCWidget", [&] { fs::create_directories(databasePath()); },
       "cannot be opened as the game database: "},
      {"a database without the games", "DCWidget",
       [&] {
         auto db =
             platform::SQLiteDatabase::open(databasePath(), {.readOnly = false, .create = true});
         // A real SQLite file with an unrelated table makes the read fail on the missing
         // sudokuGame table rather than on the file format.
         ASSERT_TRUE(db && db->execute("CREATE TABLE other (x INTEGER)"));
       },
       "cannot be read as the game database: no such table: sudokuGame"},
      {"a streak of 400 digits", "StreakWidget",
       [&] {
         writeFile("operationRecord.json",
                   R"({"currentStreakDays":1)" + std::string(399, '0') + "}");
       },
       "is valid JSON but holds the number 100000000000...0000 (400 digits), too large to be "
       "read as a number; drawn from defaults",
       "operationRecord.json"},
      {"broken JSON", "StreakWidget", [&] { writeFile("operationRecord.json", "{broken"); },
       "is not valid JSON; drawn from defaults", "operationRecord.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case calls startOver() before applying its damage and running timeline.
    startOver();
    c.damage();
    const auto result = run({"timeline", c.kind});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Only the stdout JSON is checked here; stderr is expected to hold the warning.
    EXPECT_TRUE(platform::JSONSerialization::jsonObject(result.out)) << result.out;
    EXPECT_NE(result.err.find("warning: " + (documents_ / c.file).string() + " " + c.says),
              std::string::npos)
        << result.err;
  }
}

TEST_F(Program, AClockThatIsNoTimeIsRefusedByName) {
  // Not-a-number, infinity, a literal too large for a double, and a day that does not exist in its
  // month must each be rejected with the variable named.
  for (const char* now : {"nan", "inf", "1e400", "2026-02-30T00:00:00Z"}) {
    SCOPED_TRACE(now);
    const auto result =
        platform::testing::runProgram(GRID_WIDGETS_PROGRAM, {"timeline", "DCWidget"}, "",
                                      {std::string("PLATFORM_NOW=") + now, "TZ=Europe/Berlin"}, 30);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("PLATFORM_NOW: '"), std::string::npos) << result.err;
  }
}

// Files that are not regular files never block or flood the widget: a FIFO in place of the
// game database or the settings, and a record file linked to an endless device, read as missing,
// and the widgets are drawn from their defaults.
TEST_F(Program, FIFOsAndDevicesInTheContainerReadAsMissing) {
  // Opening a FIFO for reading blocks until a writer appears, and /dev/zero never ends, so a
  // reader that follows either one would hang or keep reading.
  ASSERT_EQ(::mkfifo(databasePath().c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((documents_ / "settings.json").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", documents_ / "operationRecord.json");
  for (const char* kind : {"DCWidget", "StreakWidget"}) {
    SCOPED_TRACE(kind);
    const auto result = platform::testing::runProgram(GRID_WIDGETS_PROGRAM, {"timeline", kind}, "",
                                                      environment(), 30);
    // A timeout means the program waited on a FIFO or read the device without end.
    ASSERT_FALSE(result.timedOut) << "blocked on a FIFO or read without end";
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(platform::JSONSerialization::jsonObject(result.out)) << result.out;
    // The settings FIFO is reported by name, while the widget is still drawn from defaults.
    EXPECT_NE(result.err.find("settings.json is not a readable regular file"), std::string::npos)
        << result.err;
  }
}

}  // namespace
