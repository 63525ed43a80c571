// The data folder's files, on real files in a fresh folder: durable replacement with a backup,
// document reading with its fallbacks, profile ids and removals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "data/store.h"
#include "temp_dir.h"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

class DataStore : public testing::Test {
 protected:
  test::TempDir dir;
  fs::path doc = dir / "app.json";
  fs::path tmp = dir / "app.json.tmp";
  fs::path bak = dir / "app.json.bak";
};

TEST_F(DataStore, FirstSaveRenamesAndLeavesNoBackup) {
  ASSERT_TRUE(write_atomic(doc, "{\"v\":1}"));
  EXPECT_EQ(read_file(doc), "{\"v\":1}");
  EXPECT_FALSE(fs::exists(bak));
  EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(DataStore, EachSaveKeepsThePreviousVersionAsBackup) {
  ASSERT_TRUE(write_atomic(doc, "first"));
  ASSERT_TRUE(write_atomic(doc, "second"));
  EXPECT_EQ(read_file(doc), "second");
  EXPECT_EQ(read_file(bak), "first");
  ASSERT_TRUE(write_atomic(doc, "third"));
  EXPECT_EQ(read_file(doc), "third");
  EXPECT_EQ(read_file(bak), "second");
  // Nothing but the document and its backup remains.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2u);
}

TEST_F(DataStore, BytesAreStoredUnchanged) {
  const std::string bytes("\xEF\xBB\xBF{\"a\":\"\xFF\"}\r\n\0tail", 17);
  ASSERT_TRUE(write_atomic(doc, bytes));
  EXPECT_EQ(read_file(doc), bytes);
  ASSERT_TRUE(write_atomic(doc, ""));
  EXPECT_EQ(read_file(doc), "");
}

TEST_F(DataStore, AStaleTemporaryFileIsReplaced) {
  write_file(tmp, "left over from a crash, and longer than the new text");
  write_file(dir / "app.json.bak.tmp", "left over too");
  ASSERT_TRUE(write_atomic(doc, "new"));
  EXPECT_EQ(read_file(doc), "new");
  EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(DataStore, ABackupThatCannotBeMadeDoesNotStopTheSave) {
  ASSERT_TRUE(write_atomic(doc, "first"));
  fs::create_directory(bak);
  ASSERT_TRUE(write_atomic(doc, "second"));
  EXPECT_EQ(read_file(doc), "second");
  EXPECT_TRUE(fs::is_directory(bak));
  EXPECT_FALSE(fs::exists(dir / "app.json.bak.tmp"));
  EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(DataStore, AFailedWriteLeavesTheOldDocumentAndReportsTheError) {
  ASSERT_TRUE(write_atomic(doc, "old"));
  ASSERT_TRUE(write_atomic(doc, "current"));
  fs::remove(tmp);
  fs::create_directory(tmp);  // fails even for root
  auto result = write_atomic(doc, "new");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, EISDIR);
  EXPECT_EQ(result.error().operation, "write");
  EXPECT_EQ(result.error().path, tmp);
  EXPECT_EQ(result.error().describe(), "cannot write " + tmp.string() + ": Is a directory");
  EXPECT_EQ(read_file(doc), "current");
  EXPECT_EQ(read_file(bak), "old");
}

TEST_F(DataStore, AFailedReplaceLeavesTheTargetAndReportsTheError) {
  fs::create_directory(doc);  // a folder stands where the document goes
  auto result = write_atomic(doc, "new");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().code, 0);
  EXPECT_TRUE(fs::is_directory(doc));
}

TEST_F(DataStore, AMissingFolderIsNotCreated) {
  auto result = write_atomic(dir / "nowhere" / "app.json", "x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, ENOENT);
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(DataStore, ReadDocumentDropsOneByteOrderMarkAndRefusesInvalidUtf8) {
  struct Case {
    std::string bytes;
    std::optional<std::string> text;
  } cases[] = {
      {"{\"a\":1}", "{\"a\":1}"},
      {"\xEF\xBB\xBF{\"a\":1}", "{\"a\":1}"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "\xEF\xBB\xBF{}"},
      {"", ""},
      {"{\"a\":\"\xC3\x28\"}", std::nullopt},
      {"\xEF\xBB", std::nullopt},
  };
  for (const auto& c : cases) {
    write_file(doc, c.bytes);
    EXPECT_EQ(read_document(doc), c.text) << testing::PrintToString(c.bytes);
  }
  EXPECT_EQ(read_document(dir / "missing.json"), std::nullopt);
  EXPECT_EQ(read_document(dir.path()), std::nullopt);
  ASSERT_EQ(mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  EXPECT_EQ(read_document(dir / "fifo.json"), std::nullopt);  // and does not hang
}

TEST_F(DataStore, ReadObjectCountsBadDocumentsAsAbsent) {
  struct Case {
    std::string bytes;
    bool object;
  } cases[] = {
      {"{\"a\":1}", true},
      {"\xEF\xBB\xBF{\"a\":1}", true},
      {"{\"a\":\"\xFF\"}", false},
      {"", false},
      {"[]", false},
      {"42", false},
      {"{", false},
      {"{\"a\":1", false},
  };
  for (const auto& c : cases) {
    write_file(doc, c.bytes);
    EXPECT_EQ(read_object(doc).has_value(), c.object) << testing::PrintToString(c.bytes);
  }
  EXPECT_FALSE(read_object(dir / "missing.json"));
}

TEST_F(DataStore, ReadDocumentTextFallsBackToTheBackupThenToNull) {
  const std::string good_bak = "{\"from\":\"bak\"}";
  struct Case {
    std::optional<std::string> main, backup;
    std::string text;
  } cases[] = {
      {"{\"from\":\"main\"}", good_bak, "{\"from\":\"main\"}"},
      {" \n\t{\"a\":1} ", good_bak, " \n\t{\"a\":1} "},  // returned as read
      {"\xEF\xBB\xBF{\"a\":1}", good_bak, "{\"a\":1}"},
      {R"({"a":"\ud83d"})", good_bak, R"({"a":"\ud83d"})"},  // escapes are checked for form only
      {"", good_bak, good_bak},
      {"   ", good_bak, good_bak},
      {"{\"a\":", good_bak, good_bak},
      {"[1,2]", good_bak, good_bak},
      {"42", good_bak, good_bak},
      {"{\"a\":\"\xFF\"}", good_bak, good_bak},
      {"\xC2\xA0{\"a\":1}", good_bak, good_bak},  // starts with "{" past Unicode white space, yet no JSON
      {std::nullopt, good_bak, good_bak},
      {"{\"a\":", "[]", "null"},
      {std::nullopt, std::nullopt, "null"},
      {"{\"s\":\"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\"}", std::nullopt, "{\"s\":\"a\\u2028b\\u2029c\"}"},
      {"{\"s\":\"\xE2\x80\xA7\xE2\x82\xAC\"}", std::nullopt, "{\"s\":\"\xE2\x80\xA7\xE2\x82\xAC\"}"},
  };
  for (const auto& c : cases) {
    fs::remove(doc);
    fs::remove(bak);
    if (c.main) write_file(doc, *c.main);
    if (c.backup) write_file(bak, *c.backup);
    EXPECT_EQ(read_document_text(doc), c.text) << testing::PrintToString(c.main.value_or("(none)"));
  }
}

TEST(DataStoreIds, IsValidIdTable) {
  struct Case {
    std::string id;
    bool valid;
  } cases[] = {
      {"main", true},
      {"A-1", true},
      {"-", true},
      {std::string(64, 'z'), true},
      {"aZ09-" + std::string(59, 'Q'), true},
      {"", false},
      {std::string(65, 'z'), false},
      {"a_b", false},
      {"a.b", false},
      {"a b", false},
      {"../main", false},
      {"a/b", false},
      {"caf\xC3\xA9", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_id(c.id), c.valid) << testing::PrintToString(c.id);
  }
}

TEST_F(DataStore, ProfilePathsAndRemoval) {
  const StorePaths paths = StorePaths::under(dir.path());
  EXPECT_EQ(paths.app_json, dir / "app.json");
  EXPECT_EQ(paths.beat, dir / "beat.txt");
  EXPECT_EQ(paths.theme, dir / "theme.txt");
  EXPECT_EQ(profile_path(paths, "main"), dir / "profiles" / "main.json");

  fs::create_directory(paths.profiles);
  for (const char* name : {"main.json", "main.json.bak", "main.json.tmp", "other.json"}) write_file(paths.profiles / name, "{}");
  delete_profile_files(paths, "main");
  EXPECT_FALSE(fs::exists(paths.profiles / "main.json"));
  EXPECT_FALSE(fs::exists(paths.profiles / "main.json.bak"));
  EXPECT_TRUE(fs::exists(paths.profiles / "main.json.tmp"));
  EXPECT_TRUE(fs::exists(paths.profiles / "other.json"));
  delete_profile_files(paths, "main");  // nothing left: no error

  // An id that fails the check never becomes a path.
  write_file(dir / "app.json", "{}");
  delete_profile_files(paths, "../app");
  EXPECT_TRUE(fs::exists(dir / "app.json"));
}

TEST_F(DataStore, PlainTextFilesAreReadWholeAndWrittenInPlace) {
  const fs::path beat = dir / "beat.txt";
  ASSERT_TRUE(write_text_file(beat, "1741338000000"));
  ASSERT_TRUE(write_text_file(beat, "42"));
  EXPECT_EQ(read_text_file(beat), "42");
  ASSERT_TRUE(write_text_file_flushed(beat, "7"));
  EXPECT_EQ(read_text_file(beat), "7");
  EXPECT_FALSE(fs::exists(dir / "beat.txt.tmp"));

  write_file(beat, "\xEF\xBB\xBF" "1");
  EXPECT_EQ(read_text_file(beat), "\xEF\xBB\xBF" "1");  // no byte-order-mark step
  write_file(beat, "1\xFF");
  EXPECT_EQ(read_text_file(beat), std::nullopt);
  EXPECT_EQ(read_text_file(dir / "missing.txt"), std::nullopt);
  EXPECT_FALSE(write_text_file(dir / "nowhere" / "x.txt", "x"));
}

}  // namespace
}  // namespace tarvelle
