// The data folder's files, on real files in a fresh folder: durable replacement with a backup,
// document reading with its fallbacks, profile ids and removals.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/error.h"
#include "data/log_sink.h"
#include "data/store.h"
#include "special_files.h"
#include "temp_dir.h"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// The system's codes and words for the failures the tests provoke.
#if defined(_WIN32)
constexpr int MISSING_FOLDER_CODE = ERROR_PATH_NOT_FOUND;
constexpr const char* NOT_A_FILE_TEXT = "Not a regular file";
#else
// POSIX reports a missing folder on the way with the same code as a missing file, while Windows
// has a separate code for the path.
constexpr int MISSING_FOLDER_CODE = ENOENT;
// The tests that compare this text put a folder in the way, so it is the system's wording for that
// case.
constexpr const char* NOT_A_FILE_TEXT = "Is a directory";
#endif

// The members are built in declaration order and the three paths derive from dir, so dir must stay
// first. The .tmp and .bak names repeat the ones write_atomic uses beside the document. Several
// tests plant files or folders there, so a change of suffix in the store has to be made here too.
class DataStore : public testing::Test {
 protected:
  test::TempDir dir;
  fs::path doc = dir / "app.json";
  fs::path tmp = dir / "app.json.tmp";
  fs::path bak = dir / "app.json.bak";
};

// With no earlier version there is nothing to back up, so the temporary file simply takes the
// document's name.
TEST_F(DataStore, FirstSaveRenamesAndLeavesNoBackup) {
  ASSERT_TRUE(write_atomic(doc, "{\"v\":1}"));
  EXPECT_EQ(read_file(doc), "{\"v\":1}");
  EXPECT_FALSE(fs::exists(bak));
  EXPECT_FALSE(fs::exists(tmp));
}

// The backup is one generation deep: after the third save it holds "second", and "first" is gone.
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
  // Counting the entries also catches a leftover under a name the test does not know.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2u);
}

TEST_F(DataStore, BytesAreStoredUnchanged) {
  // The explicit length carries the text past its zero byte, where a plain C string would end. The
  // byte-order mark, the invalid 0xFF and the CR LF must come back as they went in: checking the
  // text is the reader's task, not the writer's.
  const std::string bytes("\xEF\xBB\xBF{\"a\":\"\xFF\"}\r\n\0tail", 17);
  ASSERT_TRUE(write_atomic(doc, bytes));
  EXPECT_EQ(read_file(doc), bytes);
  // Empty text is a valid save that leaves an empty file, not an error or a removal.
  ASSERT_TRUE(write_atomic(doc, ""));
  EXPECT_EQ(read_file(doc), "");
}

TEST_F(DataStore, AStaleTemporaryFileIsReplaced) {
  // The old text is longer than the new one, so a write that did not truncate the file would leave
  // its tail in the document.
  write_file(tmp, "left over from a crash, and longer than the new text");
  write_file(dir / "app.json.bak.tmp", "left over too");
  ASSERT_TRUE(write_atomic(doc, "new"));
  EXPECT_EQ(read_file(doc), "new");
  EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(DataStore, ABackupThatCannotBeMadeDoesNotStopTheSave) {
  ASSERT_TRUE(write_atomic(doc, "first"));
  // A folder cannot be replaced by the backup file, so the backup step fails while the save itself
  // still can succeed. The new text matters more than the copy of the old one.
  fs::create_directory(bak);
  ASSERT_TRUE(write_atomic(doc, "second"));
  EXPECT_EQ(read_file(doc), "second");
  EXPECT_TRUE(fs::is_directory(bak));
  // The backup has a temporary file of its own, which must not stay behind when the backup fails.
  EXPECT_FALSE(fs::exists(dir / "app.json.bak.tmp"));
  EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(DataStore, AFailedWriteLeavesTheOldDocumentAndReportsTheError) {
  // Two saves give the document and its backup different contents, so the checks at the end can
  // tell whether the failed save touched either.
  ASSERT_TRUE(write_atomic(doc, "old"));
  ASSERT_TRUE(write_atomic(doc, "current"));
  fs::remove(tmp);
  fs::create_directory(tmp);  // fails even for root
  auto result = write_atomic(doc, "new");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ErrorKind::NotRegular);
  EXPECT_EQ(result.error().operation, "write");
  // The error names the file that could not be written, which is the temporary one and not the
  // document the caller passed.
  EXPECT_EQ(result.error().path, tmp);
  EXPECT_EQ(result.error().describe(), "cannot write " + path_text(tmp) + ": " + NOT_A_FILE_TEXT);
  EXPECT_EQ(read_file(doc), "current");
  // The backup still holds "old", so it is not rotated until the new text is completely written.
  // Rotating first would lose a version with each failed save.
  EXPECT_EQ(read_file(bak), "old");
}

TEST_F(DataStore, AFailedReplaceLeavesTheTargetAndReportsTheError) {
  fs::create_directory(doc);  // a folder stands where the document goes
  auto result = write_atomic(doc, "new");
  ASSERT_FALSE(result);
  // Only a non-zero system code is required here, unlike the failed write above, where kind,
  // operation and path are all fixed.
  EXPECT_NE(result.error().code, 0);
  EXPECT_TRUE(fs::is_directory(doc));
}

// A file in a folder the desktop watches (an entry, an icon): its own permission bits, a
// dot-named temporary file, no backup, and nothing left beside it when the replace fails.
TEST_F(DataStore, AWatchedFileGetsItsModeNoBackupAndNoLeftovers) {
  const fs::path entry = dir / "tarvelle.desktop";
  const AtomicWrite how{.mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                        .keep_backup = false,
                        .hidden_temp = true};
  ASSERT_TRUE(write_atomic(entry, "one", how));
  // The second save is the one that would leave a backup by default, so the single name listed
  // below shows that keep_backup is respected.
  ASSERT_TRUE(write_atomic(entry, "two", how));
  EXPECT_EQ(read_file(entry), "two");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(path_text(e.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{"tarvelle.desktop"});
#if !defined(_WIN32)
  // The comparison is exact: read and write for the owner plus read for the group is 0640, and one
  // bit more or less fails.
  EXPECT_EQ(fs::status(entry).permissions() & fs::perms::mask, *how.mode);
#endif
  const fs::path blocked = dir / "blocked.desktop";
  // A folder with something in it can neither be replaced by a file nor be removed by a plain
  // remove, so the last step of this save has to fail.
  fs::create_directories(blocked / "inside");
  EXPECT_FALSE(write_atomic(blocked, "x", how));
  // With hidden_temp the temporary name gets a dot in front as well as the suffix, so this is the
  // name a leftover would have.
  EXPECT_FALSE(fs::exists(dir / ".blocked.desktop.tmp"));
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));
}

// Saving does not create folders, so the caller must have made the data folder beforehand. The
// kind is the portable part of the error, and the code is the system's own.
TEST_F(DataStore, AMissingFolderIsNotCreated) {
  auto result = write_atomic(dir / "nowhere" / "app.json", "x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ErrorKind::Missing);
  EXPECT_EQ(result.error().code, MISSING_FOLDER_CODE);
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

#if defined(_WIN32)
// Another program holding the document or its backup open: the save goes through wherever the
// system lets it (ReplaceFileW, else the replacing rename), and never loses the document.
TEST_F(DataStore, FilesHeldOpenByAnotherProgram) {
  struct Case {
    const char* label;
    bool hold_backup;  // else the document itself
    // What the other handle allows while it is open. Without FILE_SHARE_DELETE Windows refuses to
    // rename, replace or delete the file, which blocks the save when the document is held but only
    // costs the backup step when the backup is.
    DWORD sharing;
    bool saved;
  } cases[] = {
      {"document open for reading", false, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
      {"backup open without delete sharing", true, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {"document open without delete sharing", false, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(doc);
    fs::remove(bak);
    ASSERT_TRUE(write_atomic(doc, "first"));
    ASSERT_TRUE(write_atomic(doc, "second"));
    const fs::path& held = c.hold_backup ? bak : doc;
    // Sharing modes apply to each handle and not to each process, so a second handle in this
    // program behaves like one held by another.
    HANDLE other = CreateFileW(held.c_str(), GENERIC_READ, c.sharing, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    auto result = write_atomic(doc, "third");
    // Closed before the checks, so that the next row can remove both files.
    CloseHandle(other);
    EXPECT_EQ(result.has_value(), c.saved);
    // A refused save must leave the last good version, "second", under the document's own name.
    EXPECT_EQ(read_file(doc), c.saved ? "third" : "second");
  }
}

#endif

// Only the first byte-order mark is dropped, so a second one stays in the text. Invalid UTF-8
// refuses the whole file: 0xC3 must be followed by a continuation byte and 0x28 is none, and two
// bytes of a mark are a cut sequence. An empty file gives empty text, which differs from the
// nullopt of a missing one.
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
  // A pipe standing in for a document is refused, and reading it does not hang.
#if defined(_WIN32)
  const fs::path pipe = L"\\\\.\\pipe\\tarvelle-test-" + std::to_wstring(GetCurrentProcessId());
  // The server end never writes, so a client that opened the pipe and read from it would wait for
  // data. The process id in the name keeps test runs side by side from colliding.
  HANDLE server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  EXPECT_EQ(read_document(pipe), std::nullopt);
  CloseHandle(server);
#else
  // An ordinary open for reading waits until someone opens the FIFO for writing, and nobody does
  // here, so a plain open would hang the test.
  ASSERT_EQ(mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  EXPECT_EQ(read_document(dir / "fifo.json"), std::nullopt);
#endif
}

// Adds a requirement to read_document: the text must be complete JSON with an object at the top.
// An empty file, "[]" and "42" are readable documents, yet give no object.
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

// The order is the document, then the backup, then the text "null", and only a JSON object counts
// at either of the first two. The text is returned as stored rather than rebuilt from the parsed
// value, so its white space survives. The exceptions are the dropped byte-order mark and raw
// U+2028 and U+2029, which JavaScript treats as line ends and which come back as escapes. U+2027
// shares their first two bytes and stays unchanged.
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
    // Both files go before each row, or one left by the previous row would answer in place of a
    // missing one.
    fs::remove(doc);
    fs::remove(bak);
    if (c.main) write_file(doc, *c.main);
    if (c.backup) write_file(bak, *c.backup);
    EXPECT_EQ(read_document_text(doc), c.text) << testing::PrintToString(c.main.value_or("(none)"));
  }
}

// A save killed between moving the document to its backup and renaming the new version into
// place: a whole .tmp newer than the .bak is the document; anything else leaves the backup.
TEST_F(DataStore, ASaveCutShortIsFinishedWhenItsNewVersionIsWhole) {
  const std::string old_version = "{\"v\":1}", new_version = "{\"v\":2}";
  // The times are set explicitly from one base an hour back, so the result does not depend on how
  // fast the files are written or how finely the file system records time.
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
  struct Case {
    const char* label;
    std::optional<std::string> main, temporary, backup;
    // Subtracted from the base, so a negative age means newer: -10 puts the .tmp ten seconds after
    // the backup. At 0 the two are equal and the backup wins, because the new version must be
    // strictly newer.
    int temporary_age_s;  // against the backup's time
    std::string text;
    bool finished;  // the .tmp became the document
  } cases[] = {
      {"whole and newer", std::nullopt, new_version, old_version, -10, new_version, true},
      {"whole but older", std::nullopt, new_version, old_version, 10, old_version, false},
      {"as old as the backup", std::nullopt, new_version, old_version, 0, old_version, false},
      {"cut short", std::nullopt, "{\"v\":", old_version, -10, old_version, false},
      {"not an object", std::nullopt, "[2]", old_version, -10, old_version, false},
      {"no backup: a deleted document stays deleted", std::nullopt, new_version, std::nullopt, -10, "null", false},
      {"the document is there", "{\"v\":0}", new_version, old_version, -10, "{\"v\":0}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto& p : {doc, tmp, bak}) fs::remove(p);
    if (c.main) write_file(doc, *c.main);
    if (c.backup) {
      write_file(bak, *c.backup);
      fs::last_write_time(bak, base);
    }
    write_file(tmp, *c.temporary);
    fs::last_write_time(tmp, base - std::chrono::seconds(c.temporary_age_s));
    // This first read does the recovery when there is one. The text read after it must agree,
    // whether it finds the document now in place or falls back to the backup.
    auto object = read_stored_object(doc);
    EXPECT_EQ(object ? to_json_text(*object) : "null", c.text);
    EXPECT_EQ(read_document_text(doc), c.text);
    // A .tmp that is not used is left where it is, and reading does not delete it.
    EXPECT_EQ(fs::exists(tmp), !c.finished);
    if (c.finished) {
      EXPECT_EQ(read_file(doc), new_version);
    } else if (!c.main) {
      // Falling back to the backup only returns its content and does not recreate the document.
      EXPECT_FALSE(fs::exists(doc)) << "nothing is made up";
    }
  }
}

// An id has 1 to 64 characters, each an ASCII letter, a digit or a hyphen. The row "aZ09-" plus 59
// letters lands exactly on 64, and 65 fails. Since ids become file names, dots and slashes are
// out, and the last row shows that a zero byte does not end the check early.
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
  // The .tmp and the other profile's file are there to show how far the removal reaches.
  for (const char* name : {"main.json", "main.json.bak", "main.json.tmp", "other.json"}) write_file(paths.profiles / name, "{}");
  EXPECT_TRUE(delete_profile_files(paths, "main"));
  EXPECT_FALSE(fs::exists(paths.profiles / "main.json"));
  EXPECT_FALSE(fs::exists(paths.profiles / "main.json.bak"));
  // The removal takes the document and its backup but not the .tmp. This does not bring the
  // profile back, because without a backup a whole .tmp is not taken for the document.
  EXPECT_TRUE(fs::exists(paths.profiles / "main.json.tmp"));
  EXPECT_TRUE(fs::exists(paths.profiles / "other.json"));
  EXPECT_TRUE(delete_profile_files(paths, "main"));  // nothing left: no error

  // An id that fails the check never becomes a path.
  write_file(dir / "app.json", "{}");
  // From the profiles folder "../app" would lead to the app.json written just above, so its
  // survival shows that the check comes before any removal.
  EXPECT_FALSE(delete_profile_files(paths, "../app"));
  EXPECT_TRUE(fs::exists(dir / "app.json"));
}

TEST_F(DataStore, PlainTextFilesAreReadWholeAndWrittenInPlace) {
  const fs::path beat = dir / "beat.txt";
  ASSERT_TRUE(write_text_file(beat, "1741338000000"));
  // Shorter than the text before it: without truncation the file would read "4241338000000".
  ASSERT_TRUE(write_text_file(beat, "42"));
  EXPECT_EQ(read_text_file(beat), "42");
  ASSERT_TRUE(write_text_file_flushed(beat, "7"));
  EXPECT_EQ(read_text_file(beat), "7");
  // These files are written directly, without the temporary file and rename of write_atomic, so a
  // crash halfway can leave a partial text.
  EXPECT_FALSE(fs::exists(dir / "beat.txt.tmp"));

  // The literal is split because a hexadecimal escape takes in all the digits that follow it, and
  // "\xBF1" would be read as one number.
  write_file(beat, "\xEF\xBB\xBF" "1");
  EXPECT_EQ(read_text_file(beat), "\xEF\xBB\xBF" "1");  // no byte-order-mark step
  write_file(beat, "1\xFF");
  EXPECT_EQ(read_text_file(beat), std::nullopt);
  EXPECT_EQ(read_text_file(dir / "missing.txt"), std::nullopt);
  EXPECT_FALSE(write_text_file(dir / "nowhere" / "x.txt", "x"));
}


// Whatever stands where the temporary file goes: what is only in the way is removed, a folder
// fails the save with its own error; the document is never lost, the program never waits.
TEST_F(DataStore, ATemporaryFileThatIsNotAFileIsRemovedOrFailsTheSave) {
  using test::Special;
  // The target of the link case. Its content shows that the save removes the link itself and does
  // not write through it.
  const fs::path outside = dir / "outside.txt";
  struct Case {
    Special kind;
    bool saved;
  } cases[] = {
#if !defined(_WIN32)  // NTFS has no FIFOs or socket files; Wine makes no links
      {Special::Fifo, true}, {Special::Socket, true}, {Special::Link, true},
#endif
      {Special::Folder, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(test::special_name(c.kind));
    write_file(doc, "old");
    write_file(outside, "not ours");
    // The folder or file of the previous row has to go, or the next special file could not be
    // created in its place.
    fs::remove_all(tmp);
    test::make_special(c.kind, tmp, outside);
    Result<void> result;
    // The time limit turns a save that blocks on a FIFO into a failed test instead of a run that
    // never ends.
    ASSERT_TRUE(test::finishes_within(std::chrono::seconds(10), {tmp}, [&] { result = write_atomic(doc, "new"); }));
    EXPECT_EQ(result.has_value(), c.saved);
    EXPECT_EQ(read_file(doc), c.saved ? "new" : "old");
    EXPECT_EQ(read_file(outside), "not ours");
    if (!c.saved) {
      EXPECT_EQ(result.error().kind, ErrorKind::NotRegular);
      EXPECT_EQ(result.error().path, tmp);
    }
  }
}

// Files written in place refuse anything but a regular file, and never block on a FIFO,
// with or without someone reading it.
TEST_F(DataStore, InPlaceWritesRefuseWhatIsNotAFile) {
  using test::Special;
  // This path belongs to the file itself and not to a temporary one, so an obstacle is refused
  // here, where write_atomic would clear a FIFO, socket or link out of the way of its .tmp.
  const fs::path beat = dir / "beat.txt";
  const fs::path outside = dir / "outside.txt";
#if defined(_WIN32)
  const Special kinds[] = {Special::Folder};  // NTFS has no FIFOs or socket files; Wine makes no links
#else
  // A link is refused even though it leads to a regular file, so a write cannot land outside the
  // data folder through it.
  const Special kinds[] = {Special::Fifo, Special::Socket, Special::Link, Special::Folder};
#endif
  for (Special kind : kinds) {
    for (bool reader : {false, true}) {
      // Only a FIFO behaves differently when someone reads it, so the other kinds run once.
      if (reader && kind != Special::Fifo) continue;
      SCOPED_TRACE(test::special_name(kind) + (reader ? " with a reader" : ""));
      fs::remove_all(beat);
      write_file(outside, "not ours");
      test::make_special(kind, beat, outside);
#if !defined(_WIN32)
      // O_NONBLOCK lets this end open without waiting for a writer. With a reader present, opening
      // the FIFO for writing succeeds, so the write functions cannot rely on a failed open and
      // have to look at the file's type.
      int held = reader ? ::open(beat.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
#endif
      Result<void> plain, flushed;
      ASSERT_TRUE(test::finishes_within(std::chrono::seconds(10), {beat}, [&] {
        plain = write_text_file(beat, "1");
        flushed = write_text_file_flushed(beat, "2");
      }));
#if !defined(_WIN32)
      // Held until both writes are over, since closing it earlier would turn this round into the
      // one without a reader.
      if (held >= 0) ::close(held);
#endif
      for (const auto* result : {&plain, &flushed}) {
        ASSERT_FALSE(*result);
        EXPECT_EQ(result->error().kind, ErrorKind::NotRegular) << result->error().describe();
      }
      EXPECT_EQ(read_file(outside), "not ours");
    }
  }
}

// A document cut in half, then two saves: the damaged bytes survive in a file of their own.
TEST_F(DataStore, ADamagedDocumentIsKeptAsideAndNeverRotatedAway) {
  const std::string damaged = "{\"commissions\":[{\"id\":\"c1\",\"title\":\"Drag";  // cut in half
  const int64_t at = 1741338000000;  // 2025-03-07 09:00:00 UTC
  const fs::path kept = dir / "app.damaged-20250307T090000.json";
  const fs::path kept2 = dir / "app.damaged-20250307T090000-2.json";
  using Kept = std::vector<std::pair<fs::path, std::string>>;
  struct Case {
    const char* name;
    // Damage counts only as far as the reading gets. With a good document the damaged backup is
    // not set aside, and the first save replaces it with {"a":1}. With a damaged document the
    // backup is examined too: a good one stays in place, a damaged one is set aside after the
    // document and, in the same second, gets the suffix "-2".
    std::optional<std::string> main, backup;
    std::string page;                // what the page opens
    Kept kept;                       // set aside, in order, with the bytes they must keep
    std::optional<std::string> bak;  // the backup after the first save
  } cases[] = {
      {"both damaged", damaged, "[]", "null", {{kept, damaged}, {kept2, "[]"}}, std::nullopt},
      {"no backup", damaged, std::nullopt, "null", {{kept, damaged}}, std::nullopt},
      {"good backup", damaged, "{\"from\":\"bak\"}", "{\"from\":\"bak\"}", {{kept, damaged}}, "{\"from\":\"bak\"}"},
      {"only a damaged backup", std::nullopt, damaged, "null", {{kept, damaged}}, std::nullopt},
      {"nothing damaged", "{\"a\":1}", "[]", "{\"a\":1}", {}, "{\"a\":1}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
    if (c.main) write_file(doc, *c.main);
    if (c.backup) write_file(bak, *c.backup);
    // The time is passed in, which makes the names of the kept files predictable.
    auto opened = read_document_for_page(doc, at);
    EXPECT_EQ(opened.text, c.page);
    std::vector<fs::path> expected_paths;
    for (const auto& [path, bytes] : c.kept) expected_paths.push_back(path);
    EXPECT_EQ(opened.kept, expected_paths);
    // Had the damaged document stayed in place, this save would have turned it into the backup and
    // the next one would have dropped it. Once it is set aside there is nothing to rotate, so a
    // good backup outlives this save.
    ASSERT_TRUE(write_atomic(doc, "{\"first\":1}"));
    EXPECT_EQ(fs::exists(bak) ? std::optional(read_file(bak)) : std::nullopt, c.bak);
    ASSERT_TRUE(write_atomic(doc, "{\"second\":2}"));
    for (const auto& [path, bytes] : c.kept) EXPECT_EQ(read_file(path), bytes) << path;
    EXPECT_EQ(read_file(doc), "{\"second\":2}");
    // From the second save on the usual rotation applies again, with the first new version as the
    // backup.
    EXPECT_EQ(read_file(bak), "{\"first\":1}");
  }
}

TEST_F(DataStore, KeptNamesAreNeverReused) {
  const int64_t at = 1741338000000;
  std::vector<fs::path> kept;
  // All three rounds use the same time, so only the number at the end can keep the names apart:
  // none, then -2, then -3.
  for (int i = 0; i < 3; ++i) {
    write_file(doc, "damaged " + std::to_string(i));
    for (const auto& path : keep_damaged_document(doc, at)) kept.push_back(path);
  }
  EXPECT_EQ(kept, (std::vector<fs::path>{dir / "app.damaged-20250307T090000.json",
                                         dir / "app.damaged-20250307T090000-2.json",
                                         dir / "app.damaged-20250307T090000-3.json"}));
  // The contents are checked as well as the names, because a reused name would have overwritten an
  // earlier file.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read_file(kept[i]), "damaged " + std::to_string(i));
  EXPECT_EQ(utc_stamp(0), "19700101T000000");
  // The argument is in milliseconds and the fraction is cut off: 56.789 seconds give 56 and not
  // 57. The date is a leap day in a year divisible by 400.
  EXPECT_EQ(utc_stamp(951827696789), "20000229T123456");
}

#if defined(_WIN32)
// A GUI program has no standard error: its log is a file in the data folder, capped, with the
// previous file kept beside it.
TEST(LogFile, LinesGoToTheDataFolderCappedWithOnePreviousFile) {
  test::TempDir dir;
  const fs::path log = dir.path() / "tarvelle.log";
  const fs::path previous = dir.path() / "tarvelle.log.1";
  set_log_folder(dir.path());
  log_error_text("first line");
  EXPECT_EQ(read_file(log), "tarvelle: first line\n");
  const std::string filler(1000, 'x');
  // Each line takes 1,011 bytes with its prefix and line end, so the loop writes 1,112,100. That
  // has to pass the cap once but not twice, because a second change of file would push "first
  // line" out of the previous log and fail the check below.
  for (int i = 0; i < 1100; ++i) log_error_text(filler);  // past the cap
  log_error_text("last line");
  // The folder is a setting of the whole program, so it would outlast this test. An empty path
  // turns the file off.
  set_log_folder({});
  log_error_text("after the folder is gone");  // the debugger's output only
  ASSERT_TRUE(fs::exists(previous));
  EXPECT_LE(fs::file_size(log), LOG_FILE_LIMIT);
  EXPECT_LE(fs::file_size(previous), LOG_FILE_LIMIT);
  EXPECT_TRUE(read_file(previous).starts_with("tarvelle: first line\n"));
  const std::string now = read_file(log);
  EXPECT_TRUE(now.ends_with("tarvelle: last line\n"));
  EXPECT_EQ(now.find("after"), std::string::npos);
}
#endif

}  // namespace
}  // namespace tarvelle
