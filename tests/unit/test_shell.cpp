// Autostart and the shortcuts' icon on each desktop's mechanism: the XDG entries with the
// Desktop Entry rules they rest on (Linux), the Run key and .lnk shortcuts (Windows).
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#else
#include <glib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <map>

#include "app/desktop_entry.h"
#include "app/shell.h"
#include "data/error.h"
#include "draw/icon.h"
#include "scratch_shell.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace tarvelle {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

#if !defined(_WIN32)

// Sets environment variables for one test and puts the old values back afterwards.
class EnvGuard {
 public:
  // Puts back the values that set recorded. A variable that did not exist before is removed again,
  // not set to an empty string, because readers of the environment can tell the two apart.
  ~EnvGuard() {
    for (const auto& [name, old] : saved_) {
      if (old) {
        setenv(name.c_str(), old->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first set of a name records the old value. A later set in the same test, as in a
    // loop over cases, would otherwise save the test's own value and restore that one.
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      // The text is copied at once, because the pointer from getenv may no longer hold after the
      // setenv or unsetenv below.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  // The value each variable had before its first change; nullopt means it was not set.
  std::map<std::string, std::optional<std::string>> saved_;
};

// desktop-file-validate's verdict; empty when valid.
std::optional<std::string> validation_errors(const fs::path& entry) {
  // The optional separates three outcomes: nullopt when the tool is not installed, an empty string
  // when it accepts the entry, and otherwise a text saying what went wrong.
  gchar* tool = g_find_program_in_path("desktop-file-validate");
  if (tool == nullptr) return std::nullopt;
  std::string path = entry.string();
  // The tool is started directly from this null-terminated array and no shell reads it, so a path
  // with spaces or quotes needs no quoting here. GLib wants writable strings, hence the local copy
  // of the path.
  gchar* argv[] = {tool, path.data(), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  // The return value only tells whether the tool could be started. Whether it accepted the entry
  // is in the wait status, which is checked separately.
  const bool ran = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error);
  std::string verdict;
  if (!ran) {
    verdict = std::string("could not run: ") + error->message;
    g_error_free(error);
  } else if (!g_spawn_check_wait_status(status, nullptr)) {
    // Complaints may come on either stream, so both are kept. Text printed by a run that exits
    // with zero is dropped and the entry counts as valid.
    verdict = std::string(out) + err;
  }
  g_free(out);
  g_free(err);
  g_free(tool);
  return verdict;
}

// A macro and not a function, so that a failure is reported at the line of the test that used it.
// The do/while wrapper makes it a single statement, which also works under an if without braces.
#define EXPECT_VALID_ENTRY(path)                                                              \
  do {                                                                                        \
    auto verdict = validation_errors(path);                                                   \
    if (!verdict) {                                                                           \
      std::cout << "desktop-file-validate is not installed; entry not validated\n";          \
    } else {                                                                                  \
      EXPECT_EQ(*verdict, "") << (path);                                                      \
    }                                                                                         \
  } while (0)

// How a launcher using GLib reads Exec: the key file's string unescape, field codes, then the
// shell-style argument split.
std::vector<std::string> glib_exec_argv(const fs::path& entry) {
  // Any step that fails leaves the list empty, so a caller comparing it with the expected
  // arguments sees a mismatch and needs no separate error check.
  GKeyFile* file = g_key_file_new();
  std::vector<std::string> args;
  if (g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
    // This call undoes only the key file's own escapes. Where the file has four backslashes the
    // string now has two, and the argument split below turns those two into one.
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    if (exec != nullptr) {
      std::string expanded;
      // Folds each "%%" into one "%", so "100%%" becomes "100%". Other field codes are copied as
      // they are, so this helper suits entries without them, such as the autostart entry; "%U"
      // would come out as an argument.
      for (const char* p = exec; *p != '\0'; ++p) {
        expanded += *p;
        if (*p == '%' && p[1] == '%') ++p;
      }
      gchar** argv = nullptr;
      // Splits by shell quoting rules without running a shell: "$HOME" and backquotes remain plain
      // text. An unclosed quote makes the call fail, and then no argument is added.
      if (g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr)) {
        for (gchar** a = argv; *a != nullptr; ++a) args.emplace_back(*a);
        g_strfreev(argv);
      }
      g_free(exec);
    }
  }
  g_key_file_free(file);
  return args;
}

// Tells whether a file was touched even if its bytes are the same. Replacing it by a rename
// changes the inode, and rewriting it in place changes the modification time, so both are
// compared.
struct FileStamp {
  ino_t inode = 0;
  struct timespec mtime {};
  bool operator==(const FileStamp& o) const {
    return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// lstat does not follow links, so for a link this is the stamp of the link itself. A path that
// cannot be read gives the zero stamp, which equals that of any other such path.
FileStamp stamp(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_mtim};
}

// The iterator gives no fixed order, so the names are sorted to be comparable with a literal list.
// The order is by byte, with capitals before small letters. A missing folder gives an empty list
// and no exception.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The mode is set in full to 0750 after writing, so the execute bits do not depend on how the file
// was created.
void make_program(const fs::path& path) {
  fs::create_directories(path.parent_path());
  write_file(path, "#!/bin/sh\n");
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// A fresh HOME with its own XDG folders; the desktop folder is named by user-dirs.dirs.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The names cfg and dat differ from the defaults .config and .local/share, so code that
    // ignored the XDG variables would look in the wrong place and fail the tests.
    home = tmp / "home";
    config = home / "cfg";
    data = home / "dat";
    fs::create_directories(config);
    env.set("HOME", home.string());
    env.set("XDG_CONFIG_HOME", config.string());
    env.set("XDG_DATA_HOME", data.string());
    // The folder is not called Desktop, the name used when nothing else is configured, so a test
    // cannot pass by falling back to the default.
    write_file(config / "user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    // The variables and user-dirs.dirs have to be in place before this call, because it reads
    // them. The folders it should name are created afterwards.
    folders = user_shell_folders();
    applications = data / "applications";
    desktop = home / "Schreibtisch";
    fs::create_directories(applications);
    fs::create_directories(desktop);
    data_dir = tmp / "Tarvelle";
    fs::create_directories(data_dir);
    // OnlyEntriesStartingThisProgramChange searches this path for "Tarvelle/tarvelle", so the last
    // two parts have to keep this spelling.
    program = (tmp / "opt" / "Tarvelle" / "tarvelle").string();
    make_program(program);
  }

  // An installer's entry starting exec_program, with lines the update must keep.
  static std::string shortcut(const std::string& exec_program, std::string_view icon_line = "Icon=tarvelle\n") {
    // The text holds what a careless rewrite would lose: a comment, a translated name, trailing
    // spaces, a blank line and a second group with an Icon of its own. The program is quoted for
    // Exec first and escaped as an entry string second, since a reader undoes the two in the
    // opposite order.
    return "# Installed by the Tarvelle installer\n"
           "[Desktop Entry]\n"
           "Type=Application\n"
           "Actions=new;\n"
           "Name=Tarvelle\n"
           "Name[es]=Tarvelle\n"
           "Comment=Commissions and deadlines   \n"
           "Exec=" +
           escape_entry_string(quote_exec_argument(exec_program)) + " %U\n" + std::string(icon_line) +
           "Categories=Office;\n"
           "\n"
           "[Desktop Action new]\n"
           "Name=New\n"
           "Exec=" +
           escape_entry_string(quote_exec_argument(exec_program)) +
           " --new\n"
           "Icon=keep-me\n";
  }

  // The file name depends on the theme, so another theme means another path in the Icon line and
  // not merely new bytes behind the old path.
  fs::path icon_path(const ThemeColors& theme) const { return data_dir / icon_png_file_name(theme); }

  // The entry with only its Icon line pointing at icon.
  static std::string expected_after(const std::string& before, const fs::path& icon) {
    // Replaces the first such line, which is the one in the main group. The text must contain it,
    // or replace throws. The path is inserted without escaping, so the result is right only for
    // paths that need none.
    const std::string old_line = "Icon=tarvelle\n";
    std::string after = before;
    after.replace(after.find(old_line), old_line.size(), "Icon=" + icon.string() + "\n");
    return after;
  }

  // Members are destroyed in reverse order: the environment is restored first and the folder it
  // pointed into goes last.
  TempDir tmp;
  EnvGuard env;
  fs::path home, config, data, applications, desktop, data_dir;
  ShellFolders folders;
  std::string program;
};

#endif

#if !defined(_WIN32)
// GLib reads the user's folders once per process: each case asks in a child process of its
// own, made before this process has asked GLib anything, and reports the folders as text.
ShellFolders shell_folders_in_child() {
  // The child sends the autostart folder and then each shortcut folder through a pipe, separated
  // by line feeds. If anything goes wrong the caller gets empty folders, which its check for two
  // shortcuts turns into a failure.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    // fork copies the environment, so the child sees the variables the test has just set.
    const ShellFolders f = user_shell_folders();
    std::string text = f.autostart.string();
    // The line feed is the separator, so the folders of a test case must not contain one.
    for (const fs::path& p : f.shortcuts) text += '\n' + p.string();
    // A partial write counts as failure and is reported through the exit code. The child ends with
    // _exit, which skips exit handlers and does not flush output buffers copied from the parent,
    // so nothing is printed twice.
    const bool ok = ::write(pipe_fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(ok ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  // The parent has just closed its own write end. If it stayed open, read would never report the
  // end of the data and the loop below would hang.
  std::string text;
  char buffer[4096];
  // The pipe is emptied before waiting for the child, so a child blocked on a full pipe could not
  // lock both up.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ShellFolders f;
  // A fork that failed, a child killed by a signal and a nonzero exit code are treated alike:
  // whatever text arrived is ignored.
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return f;
  size_t start = 0;
  // Takes the text apart again. For "/c/autostart\n/d/applications\n/h/Desktop" part 0 becomes the
  // autostart folder and parts 1 and 2 the shortcut folders. There is no line feed at the end, so
  // the last part is the one where find returns npos.
  for (size_t i = 0;; ++i) {
    const size_t end = text.find('\n', start);
    const fs::path part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (i == 0) f.autostart = part;
    else f.shortcuts.push_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return f;
}

// The desktop folder as user-dirs.dirs names it, read as every GLib program on the desktop
// reads it.
TEST(UserDirs, DesktopFolderFromTheFile) {
  TempDir tmp;
  EnvGuard env;
  const fs::path home = tmp / "ana";
  // The second case puts a comment and another key first, has spaces around the key and the equals
  // sign, and ends in a slash that must go. A relative path, an unclosed quote, a commented line
  // and an empty file all name no folder, so the result is Desktop under the home folder.
  struct Case {
    const char* text;
    fs::path desktop;
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n", home / "Escritorio"},
      {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n  XDG_DESKTOP_DIR = \"/data/desk/\"\n", fs::path("/data/desk")},
      {"XDG_DESKTOP_DIR=\"$HOME/\"\n", home},
      {"XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"\n", home / "b"},  // the last one counts
      {"XDG_DESKTOP_DIR=\"relative/desk\"\n", home / "Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/unclosed\n", home / "Desktop"},
      {"#XDG_DESKTOP_DIR=\"$HOME/x\"\n", home / "Desktop"},
      {"", home / "Desktop"},
  };
  env.set("HOME", home.string());
  // Without this variable the file is looked for in .config under HOME, which is where the loop
  // writes it.
  env.set("XDG_CONFIG_HOME", std::nullopt);
  for (const auto& c : cases) {
    fs::create_directories(home / ".config");
    write_file(home / ".config" / "user-dirs.dirs", c.text);
    const ShellFolders f = shell_folders_in_child();
    // An assertion that stops the test, since the next line reads element 1. Element 0 is the
    // applications folder, element 1 the desktop.
    ASSERT_EQ(f.shortcuts.size(), 2u) << c.text;
    EXPECT_EQ(f.shortcuts[1], c.desktop) << c.text;
  }
}
#endif

#if !defined(_WIN32)
TEST(UserShellFolders, FollowTheBaseDirectoryRules) {
  TempDir tmp;
  EnvGuard env;
  const fs::path home = tmp / "h";
  struct Case {
    // nullopt means the variable is not set at all, while an empty string means it is set to
    // nothing. The last case needs that difference.
    std::optional<std::string> config_home, data_home;
    const char* user_dirs;  // nullptr: no file
    fs::path autostart, applications, desktop;
  } cases[] = {
      {(tmp / "c").string(), (tmp / "d").string(), "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", tmp / "c" / "autostart",
       tmp / "d" / "applications", home / "Bureau"},
      {std::nullopt, std::nullopt, nullptr, home / ".config" / "autostart", home / ".local/share/applications",
       home / "Desktop"},
      // Relative and empty values are invalid and ignored.
      {"rel/config", "", nullptr, home / ".config" / "autostart", home / ".local/share/applications", home / "Desktop"},
  };
  for (const auto& c : cases) {
    env.set("HOME", home.string());
    env.set("XDG_CONFIG_HOME", c.config_home);
    env.set("XDG_DATA_HOME", c.data_home);
    // Repeats the rule under test to know where user-dirs.dirs belongs: an absolute
    // XDG_CONFIG_HOME is used, anything else gives way to .config under the home folder.
    const fs::path config = c.config_home && c.config_home->starts_with('/') ? fs::path(*c.config_home) : home / ".config";
    // The folders of the earlier case go first, so that its user-dirs.dirs cannot decide the
    // desktop folder of a case that has none.
    fs::remove_all(tmp / "c");
    fs::remove_all(home);
    if (c.user_dirs) {
      fs::create_directories(config);
      write_file(config / "user-dirs.dirs", c.user_dirs);
    }
    const ShellFolders f = shell_folders_in_child();
    EXPECT_EQ(f.autostart, c.autostart);
    ASSERT_EQ(f.shortcuts.size(), 2u);
    EXPECT_EQ(f.shortcuts[0], c.applications);
    EXPECT_EQ(f.shortcuts[1], c.desktop);
  }
}

#endif

// Only a space at the very start is written as "\s", because readers skip blanks after the equals
// sign. Inner and trailing spaces stay as they are.
TEST(DesktopEntryStrings, EscapeAndUnescape) {
  struct Case {
    std::string text, escaped;
  } cases[] = {
      {"plain", "plain"},
      {"a\\b", "a\\\\b"},
      {"line\nnext\ttab\rcr", "line\\nnext\\ttab\\rcr"},
      {" lead and inner ", "\\slead and inner "},
  };
  // Each pair is checked both ways, so what is written to an entry is also what is read back from
  // it.
  for (const auto& c : cases) {
    EXPECT_EQ(escape_entry_string(c.text), c.escaped);
    EXPECT_EQ(unescape_entry_string(c.escaped), c.text);
  }
  // Other backslash pairs belong to the Exec quoting and pass through.
  EXPECT_EQ(unescape_entry_string("\\\"x\\$\\q"), "\\\"x\\$\\q");
  // A backslash with nothing after it is not an escape and is kept.
  EXPECT_EQ(unescape_entry_string("end\\"), "end\\");
}

// An unreadable line gives nullopt, while an empty line is readable and gives no arguments. "%f"
// and "%U" standing alone disappear, "%%y" becomes "%y", and a quoted empty string still counts as
// an argument. An unknown code such as "%z" or a single "%" at the end spoils the whole line.
TEST(ExecLine, SplitUndoesQuotingAndFieldCodes) {
  using Args = std::vector<std::string>;
  struct Case {
    const char* exec;
    std::optional<Args> args;
  } cases[] = {
      {"\"/opt/my app/run\" --hidden", Args{"/opt/my app/run", "--hidden"}},
      {"tarvelle %U", Args{"tarvelle"}},
      {"/usr/bin/app %f --x %%y", Args{"/usr/bin/app", "--x", "%y"}},
      {"\"/a \\\"b\\\" \\$c \\`d\\` \\\\e 100%%\"", Args{"/a \"b\" $c `d` \\e 100%"}},
      {"  spaced   out  ", Args{"spaced", "out"}},
      {"\"\" x", Args{"", "x"}},
      {"\"unterminated", std::nullopt},
      {"app %z", std::nullopt},
      {"app 100%", std::nullopt},
      {"", Args{}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_exec(c.exec), c.args) << c.exec;
}

TEST(DesktopEntry, ValuesComeFromTheEntryGroupOnly) {
  // The key occurs in a comment, with a language tag and twice in plain form. The tagged one is a
  // different key, and of the plain ones the last counts. Exec stands only in the action's group,
  // so looking it up must find nothing.
  const std::string entry =
      "# Icon=comment\n[Desktop Entry]\nName = Tarvelle\nIcon[de]=de\nIcon=\\sfirst\nIcon=/last\n"
      "[Desktop Action x]\nExec=other\n";
  EXPECT_EQ(desktop_entry_value(entry, "Name"), "Tarvelle");
  EXPECT_EQ(desktop_entry_value(entry, "Icon"), "/last");
  EXPECT_EQ(desktop_entry_value(entry, "Exec"), std::nullopt);
  // A key before any group header belongs to no group and is not found either.
  EXPECT_EQ(desktop_entry_value("Exec=/x\n", "Exec"), std::nullopt);
}

// Line endings are kept, so a CRLF file stays one, and a last line without a line end stays
// without. An entry lacking the key gets it directly below the group header, even if another group
// has an Icon. Text without the entry group gives nullopt.
TEST(DesktopEntry, IconKeyReplacedEverythingElseKept) {
  struct Case {
    const char* before;
    std::optional<std::string> after;
  } cases[] = {
      {"[Desktop Entry]\r\nIcon=old\r\nName=T\r\n", std::string("[Desktop Entry]\r\nIcon=/i c/x.ico\r\nName=T\r\n")},
      {"[Desktop Entry]\nName=T\nIcon[es]=keep\n  Icon = old", std::string("[Desktop Entry]\nName=T\nIcon[es]=keep\nIcon=/i c/x.ico")},
      {"#c\n[Desktop Entry]\nName=T\n\n[Desktop Action a]\nIcon=keep\n",
       std::string("#c\n[Desktop Entry]\nIcon=/i c/x.ico\nName=T\n\n[Desktop Action a]\nIcon=keep\n")},
      {"[Desktop Entry]", std::string("[Desktop Entry]\nIcon=/i c/x.ico\n")},
      {"Name=T\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(with_entry_icon(c.before, "/i c/x.ico"), c.after) << c.before;
  // The new value is escaped on the way in: the backslash is doubled and the line feed becomes the
  // two characters "\n". Written raw, the line feed would split the value over two lines.
  EXPECT_EQ(with_entry_icon("[Desktop Entry]\nIcon=a\n", "/x\\y\n"), "[Desktop Entry]\nIcon=/x\\\\y\\n\n");
}

// The second argument is the icon file in use, which never counts as old. The other names that
// count start with "icon" and end in .ico or .png, in any mix of capitals; "my-icon.ico" fails on
// the start, "iconic.txt" and "icon.icon" on the end.
TEST(OldIconFiles, NameTestIgnoresCase) {
  struct Case {
    const char* name;
    bool old;
  } cases[] = {
      {"Icon-old.ICO", true}, {"icon3-000000000000000000.ico", true}, {"icon.ico", true},
      {"ICON2.Ico", true},    {"iconic.txt", false},                  {"my-icon.ico", false},
      {"icon.icon", false},   {"icon3-keep.ico", false},                {"Icon-old.PNG", true},
      {"icon3-000000000000000000.png", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_old_icon_file(c.name, "icon3-keep.ico"), c.old) << c.name;
}

// A target is either an absolute path or an address with a scheme and something after it. "http:"
// has nothing after the colon, and a scheme cannot start with a digit. "-rf" is refused, so a
// target that looks like a command option does not get through.
TEST(ShellTarget, PathsAndAddresses) {
  struct Case {
    const char* target;
    ShellTargetKind kind;
  } cases[] = {
      {"/home/ana/.local/share/Tarvelle", ShellTargetKind::Path},
      {"https://tarvelle.invalid/a?b=c", ShellTargetKind::Uri},
      {"mailto:x@example.invalid", ShellTargetKind::Uri},
      {"relative/folder", ShellTargetKind::Invalid},
      {"-rf", ShellTargetKind::Invalid},
      {"", ShellTargetKind::Invalid},
      {"http:", ShellTargetKind::Invalid},
      {"1http://x", ShellTargetKind::Invalid},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_target_kind(c.target), c.kind) << c.target;
}

#if !defined(_WIN32)

// Runs through the whole cycle: off with nothing there, on, and off again. Switching off something
// that is already off counts as success.
TEST_F(ShellTest, AutostartOnOffAndOffWhenAbsent) {
  const fs::path entry = config / "autostart" / "Tarvelle.desktop";
  EXPECT_EQ(folders.autostart, config / "autostart");
  EXPECT_FALSE(autostart_enabled(folders));
  EXPECT_TRUE(set_autostart(folders, program, false));  // nothing there: nothing happens
  EXPECT_FALSE(fs::exists(entry));

  EXPECT_TRUE(set_autostart(folders, program, true));
  EXPECT_TRUE(autostart_enabled(folders));
  EXPECT_VALID_ENTRY(entry);
  EXPECT_EQ(glib_exec_argv(entry), (std::vector<std::string>{program, "--hidden"}));
  // The whole mode is compared, so an execute bit or a file that only its owner can read would
  // both fail.
  EXPECT_EQ(fs::status(entry).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // Only the entry itself is there, so no temporary file was left beside it.
  EXPECT_EQ(names_in(config / "autostart"), std::vector<std::string>{"Tarvelle.desktop"});

  EXPECT_TRUE(set_autostart(folders, program, false));
  EXPECT_FALSE(autostart_enabled(folders));
  EXPECT_FALSE(fs::exists(entry));
}

TEST_F(ShellTest, AutostartNamesTheCopyThatWroteItLast) {
  const fs::path entry = folders.autostart / "Tarvelle.desktop";
  EXPECT_TRUE(set_autostart(folders, program, true));
  // Another copy of the program in another folder. The entry has a fixed name, so the second call
  // replaces the first entry and does not add one.
  const std::string moved = (tmp / "elsewhere" / "tarvelle").string();
  make_program(moved);
  EXPECT_TRUE(set_autostart(folders, moved, true));
  EXPECT_EQ(glib_exec_argv(entry), (std::vector<std::string>{moved, "--hidden"}));
  EXPECT_VALID_ENTRY(entry);

  // With no known program file nothing is written: an entry would start nothing.
  EXPECT_TRUE(set_autostart(folders, program, false));
  // Autostart was switched off just before, so the check that follows shows that this call wrote
  // nothing, and not that an older entry was still there.
  EXPECT_FALSE(set_autostart(folders, "", true));
  EXPECT_FALSE(autostart_enabled(folders));
}

TEST_F(ShellTest, AutostartExecStartsExactlyThisFile) {
  const char* names[] = {
      "Tar velle \"quoted\"",  // a space and quotes
      "cost $HOME `id` 100%",  // what a shell or a launcher would expand
      "back\\slash\\\\twice",  // backslashes
      "tab\there 'single'",    // a tab and single quotes
      "ünïcödé ☕",
      "%U %f",  // text that looks like field codes
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // The odd name is a folder in the path, below one that already has a space. None of these
    // files is created, so the entry has to come from the text of the path alone.
    const std::string path = (tmp / "odd place" / name / "tarvelle").string();
    EXPECT_TRUE(set_autostart(folders, path, true));
    const fs::path entry = folders.autostart / "Tarvelle.desktop";
    ASSERT_TRUE(autostart_enabled(folders));
    EXPECT_VALID_ENTRY(entry);
    const std::vector<std::string> expected = {path, "--hidden"};
    // Read by GLib and by the program's own split_exec, the entry must give the same arguments. A
    // backslash in the path shows how the layers add up: quoting makes it two, escaping the entry
    // string makes it four, and both readers must get back to one.
    EXPECT_EQ(glib_exec_argv(entry), expected);
    const std::string text = read_file(entry);
    // A missing Exec becomes an empty string here, which gives an empty list and a plain mismatch.
    EXPECT_EQ(split_exec(desktop_entry_value(text, "Exec").value_or("")), expected);
    EXPECT_TRUE(exec_starts_program(desktop_entry_value(text, "Exec").value_or(""), path));
  }
}

TEST_F(ShellTest, BothShortcutsGetTheIconOtherBytesKept) {
  const fs::path app_entry = applications / "tarvelle.desktop";
  const fs::path desk_entry = desktop / "tarvelle.desktop";
  const std::string before = shortcut(program);
  write_file(app_entry, before);
  write_file(desk_entry, before);
  // Gives the desktop copy an execute bit that the menu copy lacks, so the check at the end can
  // show that the update kept the mode of the file it replaced.
  fs::permissions(desk_entry, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  // The entry is checked before the update too, so a complaint afterwards is due to the update and
  // not to the text it started from.
  EXPECT_VALID_ENTRY(app_entry);

  const ThemeColors theme{};
  update_shortcut_icons(folders, data_dir, program, theme);

  const fs::path icon = icon_path(theme);
  ASSERT_TRUE(fs::exists(icon));
  const std::string icon_bytes = read_file(icon);
  // The icon is built a second time and compared byte by byte, which relies on the same theme
  // giving the same bytes each time.
  const auto built = build_icon_png(SHORTCUT_ICON_SIZE, theme);
  ASSERT_TRUE(built);
  EXPECT_EQ(icon_bytes, std::string(built->begin(), built->end()));
  for (const fs::path& entry : {app_entry, desk_entry}) {
    SCOPED_TRACE(entry.string());
    EXPECT_EQ(read_file(entry), expected_after(before, icon));
    EXPECT_VALID_ENTRY(entry);
  }
  // The desktop's launcher keeps its execute bit; no temporary file is left behind.
  EXPECT_NE(fs::status(desk_entry).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(names_in(desktop), std::vector<std::string>{"tarvelle.desktop"});
  EXPECT_EQ(names_in(data_dir), std::vector<std::string>{icon_png_file_name(theme)});
}

TEST_F(ShellTest, OnlyTheDesktopShortcutPresent) {
  const fs::path desk_entry = desktop / "tarvelle.desktop";
  const std::string before = shortcut(program);
  write_file(desk_entry, before);
  update_shortcut_icons(folders, data_dir, program, ThemeColors{});
  EXPECT_EQ(read_file(desk_entry), expected_after(before, icon_path(ThemeColors{})));
  // A shortcut the user does not have is not created.
  EXPECT_FALSE(fs::exists(applications / "tarvelle.desktop"));
}

TEST_F(ShellTest, OnlyEntriesStartingThisProgramChange) {
  const fs::path link = tmp / "bin" / "tarvelle-link";
  fs::create_directories(link.parent_path());
  fs::create_symlink(program, link);
  const std::string other_copy = (tmp / "old" / "Tarvelle" / "tarvelle").string();
  make_program(other_copy);
  std::string upper = program;
  // 17 is the length of "Tarvelle/tarvelle": eight letters, a slash and eight letters. Only the
  // folder's case changes, and no file is created under the new spelling.
  upper.replace(upper.find("Tarvelle/tarvelle"), 17, "TARVELLE/tarvelle");
  // The bare name "tarvelle" in a later case is looked up here. The program's own folder comes
  // first, so it is the copy that is found.
  env.set("PATH", (tmp / "opt" / "Tarvelle").string() + ":/usr/bin");

  struct Case {
    std::string exec_program;
    bool changes;
  } cases[] = {
      {program, true},
      {(tmp / "opt" / "." / "Tarvelle" / "tarvelle").string(), true},  // the same path, spelled longer
      {link.string(), true},                                           // a link to this very file
      {"tarvelle", true},                                              // found in PATH
      {other_copy, false},                                             // another copy of the program
      {upper, false},  // file names are case-sensitive here: another file
      {"/usr/bin/env", false},
  };
  int theme_number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exec_program);
    const fs::path entry = applications / "tarvelle.desktop";
    const std::string before = shortcut(c.exec_program);
    write_file(entry, before);
    const FileStamp was = stamp(entry);
    // Each case gets a theme of its own and with it a new icon name. With the same theme again an
    // update may have nothing to write, and an unchanged entry would prove nothing.
    ThemeColors theme{};
    theme.on = static_cast<uint32_t>(++theme_number);
    update_shortcut_icons(folders, data_dir, program, theme);
    if (c.changes) {
      EXPECT_EQ(read_file(entry), expected_after(before, icon_path(theme)));
    } else {
      EXPECT_EQ(read_file(entry), before);
      // The stamp is compared as well as the text, because rewriting the file with the same bytes
      // would still be a change to somebody else's entry.
      EXPECT_TRUE(stamp(entry) == was);
    }
  }
}

TEST_F(ShellTest, SameThemeTwiceWritesNothingTheSecondTime) {
  const fs::path app_entry = applications / "tarvelle.desktop";
  const fs::path desk_entry = desktop / "tarvelle.desktop";
  write_file(app_entry, shortcut(program));
  write_file(desk_entry, shortcut(program));
  const ThemeColors theme{};
  update_shortcut_icons(folders, data_dir, program, theme);
  // Taken after the first update, which does write. Only what happens from here on is compared.
  const FileStamp icon = stamp(icon_path(theme)), app = stamp(app_entry), desk = stamp(desk_entry);
  // A file of the same shape written meanwhile survives: no new icon file, no clean-up.
  write_file(data_dir / "icon-stray.ico", "x");

  // The icon file exists and both entries already name it, so this call has to notice that and
  // leave all three files alone.
  update_shortcut_icons(folders, data_dir, program, theme);
  EXPECT_TRUE(stamp(icon_path(theme)) == icon);
  EXPECT_TRUE(stamp(app_entry) == app);
  EXPECT_TRUE(stamp(desk_entry) == desk);
  EXPECT_EQ(names_in(data_dir), (std::vector<std::string>{"icon-stray.ico", icon_png_file_name(theme)}));
  EXPECT_EQ(names_in(applications), std::vector<std::string>{"tarvelle.desktop"});
}

TEST_F(ShellTest, ThemeAThenBThenARedrawsA) {
  const fs::path entry = applications / "tarvelle.desktop";
  write_file(entry, shortcut(program));
  ThemeColors a{}, b{};
  // One differing colour is enough for a different icon file name.
  b.accent2 = 0x123456;
  update_shortcut_icons(folders, data_dir, program, a);
  EXPECT_EQ(names_in(data_dir), std::vector<std::string>{icon_png_file_name(a)});
  update_shortcut_icons(folders, data_dir, program, b);
  EXPECT_EQ(names_in(data_dir), std::vector<std::string>{icon_png_file_name(b)});
  EXPECT_EQ(desktop_entry_value(read_file(entry), "Icon"), icon_path(b).string());
  // The file for theme a was removed when b was applied, so it has to be drawn again here and
  // cannot merely be pointed at.
  update_shortcut_icons(folders, data_dir, program, a);
  EXPECT_EQ(names_in(data_dir), std::vector<std::string>{icon_png_file_name(a)});
  EXPECT_EQ(desktop_entry_value(read_file(entry), "Icon"), icon_path(a).string());
  EXPECT_GT(fs::file_size(icon_path(a)), 102u);
}

TEST_F(ShellTest, NewIconFileRemovesOlderOnesOnly) {
  write_file(data_dir / "Icon-old.ICO", "old");
  write_file(data_dir / "icon2-abc.ico", "old");
  write_file(data_dir / "iconic.txt", "keep");
  write_file(data_dir / "theme.txt", "keep");
  // A folder whose name fits the pattern of an icon file. The clean-up must leave it, as it is
  // meant for files.
  fs::create_directories(data_dir / "icons.ico");
  update_shortcut_icons(folders, data_dir, program, ThemeColors{});
  EXPECT_EQ(names_in(data_dir),
            (std::vector<std::string>{icon_png_file_name(ThemeColors{}), "iconic.txt", "icons.ico", "theme.txt"}));
}

TEST_F(ShellTest, FailedIconWriteChangesNothing) {
  const fs::path app_entry = applications / "tarvelle.desktop";
  const std::string before = shortcut(program);
  write_file(app_entry, before);
  write_file(data_dir / "Icon-old.ICO", "old");
  const FileStamp was = stamp(app_entry);

  // The data folder is gone.
  update_shortcut_icons(folders, tmp / "missing", program, ThemeColors{});
  EXPECT_FALSE(fs::exists(tmp / "missing"));

  // The file cannot be written whole (too large for this process's file size limit; this
  // works for root too, unlike a read-only folder).
  struct rlimit old_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default, writing past the size limit ends the process with this signal. When it is ignored
  // the write fails with an error instead, which is the case this test is after.
  auto* old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
  // without special rights. The icon needs more than these 4096 bytes, so writing it cannot
  // succeed.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  update_shortcut_icons(folders, data_dir, program, ThemeColors{});
  // The limit and the signal handler belong to the whole process, so both are put back before the
  // checks and before other tests run.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(read_file(app_entry), before);
  EXPECT_TRUE(stamp(app_entry) == was);
  // Neither a partial icon nor a temporary file remains, and the older icon is still there because
  // the entry was not pointed at a new one.
  EXPECT_EQ(names_in(data_dir), std::vector<std::string>{"Icon-old.ICO"});
  EXPECT_EQ(names_in(applications), std::vector<std::string>{"tarvelle.desktop"});
}

// Desktop entries are UTF-8 text: a data folder whose name is not cannot go into Icon=, and
// writing it anyway would leave an entry the desktop refuses to read at all.
TEST_F(ShellTest, IconPathThatIsNotUtf8LeavesTheEntries) {
  // The byte 0xFF never occurs in valid UTF-8, yet it is allowed in a Linux file name, so this
  // folder can exist while its path cannot be put into an entry.
  const fs::path odd_dir = tmp / "Tarvelle-\xff";
  fs::create_directories(odd_dir);
  write_file(odd_dir / "Icon-old.ICO", "old");
  const fs::path app_entry = applications / "tarvelle.desktop";
  const std::string before = shortcut(program);
  write_file(app_entry, before);
  const FileStamp was = stamp(app_entry);

  update_shortcut_icons(folders, odd_dir, program, ThemeColors{});

  EXPECT_EQ(read_file(app_entry), before);
  EXPECT_TRUE(stamp(app_entry) == was);
  EXPECT_VALID_ENTRY(app_entry);
  // The shortcut was not repointed, so the older file it may still show is kept.
  EXPECT_TRUE(fs::exists(odd_dir / "Icon-old.ICO"));
}

TEST_F(ShellTest, LinkedEntryIsUpdatedWhereItLies) {
  const fs::path real = tmp / "installed" / "Tarvelle.desktop";
  fs::create_directories(real.parent_path());
  const std::string before = shortcut(program);
  write_file(real, before);
  fs::create_symlink(real, desktop / "tarvelle.desktop");
  update_shortcut_icons(folders, data_dir, program, ThemeColors{});
  // A rename onto the link would put a regular file in its place and leave the installed entry as
  // it was. The link has to be followed first and the file behind it replaced.
  EXPECT_TRUE(fs::is_symlink(desktop / "tarvelle.desktop"));
  EXPECT_EQ(read_file(real), expected_after(before, icon_path(ThemeColors{})));
}

TEST_F(ShellTest, UnreadableOrForeignEntriesAreLeftAlone) {
  // Where a case has an Exec, it names the right program, so only the defect in the label can be
  // what stops the update. In the last case the opening quote is never closed.
  struct Case {
    const char* label;
    std::string text;
  } cases[] = {
      {"not UTF-8", "[Desktop Entry]\nName=\xff\nExec=" + program + "\nIcon=x\n"},
      {"no entry group", "[Other]\nExec=" + program + "\nIcon=x\n"},
      {"no Exec", "[Desktop Entry]\nName=T\nIcon=x\n"},
      {"malformed Exec", "[Desktop Entry]\nExec=\"" + program + "\nIcon=x\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(applications / "tarvelle.desktop", c.text);
    update_shortcut_icons(folders, data_dir, program, ThemeColors{});
    EXPECT_EQ(read_file(applications / "tarvelle.desktop"), c.text);
  }
}

#endif

#if defined(_WIN32)

// COM for the test's own calls on the ShellLink object.
struct ComApartment {
  // COM is set up per thread, so each fixture object makes this call and its counterpart in the
  // destructor on the thread that runs the test.
  ComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComApartment() { CoUninitialize(); }
};

// Holds one reference to a COM object and releases it at the end of the scope, also when an
// assertion returns early. It must not be copied, since both copies would release the same
// reference.
template <typename T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  // Hands the pointer to a function that fills it in. Use it only while p is still null, because a
  // reference already held would be overwritten without being released.
  void** put() { return reinterpret_cast<void**>(&p); }
};

// A shortcut as the installer makes one: a target and an icon location.
void make_shortcut(const fs::path& lnk, const fs::path& target, const std::wstring& icon) {
  // Both interfaces belong to the same object: the target and the icon are set through the first,
  // and the second saves them to disk. A failed assertion leaves this helper only, and the calling
  // test goes on.
  Com<IShellLinkW> link;
  Com<IPersistFile> file;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put())));
  ASSERT_TRUE(SUCCEEDED(link.p->SetPath(target.c_str())));
  ASSERT_TRUE(SUCCEEDED(link.p->SetIconLocation(icon.c_str(), 0)));
  ASSERT_TRUE(SUCCEEDED(link.p->QueryInterface(IID_IPersistFile, file.put())));
  ASSERT_TRUE(SUCCEEDED(file.p->Save(lnk.c_str(), TRUE)));
}

// Reads the icon location back from the saved file, not from memory. On failure the result is a
// text that matches no expected path, so the comparison fails with a readable message.
std::wstring icon_of(const fs::path& lnk) {
  Com<IShellLinkW> link;
  Com<IPersistFile> file;
  wchar_t location[1024] = {};
  int index = 0;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put())) ||
      FAILED(link.p->QueryInterface(IID_IPersistFile, file.put())) || FAILED(file.p->Load(lnk.c_str(), STGM_READ)) ||
      FAILED(link.p->GetIconLocation(location, 1024, &index))) {
    return L"(unreadable)";
  }
  return location;
}

// Goes through path_text, because string() on Windows converts to the narrow code page, which
// cannot hold every file name. Missing folders and sorting are handled as in the other version of
// this helper.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(path_text(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// The shortcut folders and the Run key of the tests' own, and a program file in a folder with
// a name that only full Unicode case-folding matches.
class WindowsShell : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(programs);
    fs::create_directories(desktop);
    fs::create_directories(data_dir);
    fs::create_directories(program.parent_path());
    test::write_file(program, "MZ");
  }
  std::string program_text() const { return path_text(program); }
  fs::path icon_path(const ThemeColors& theme) const { return data_dir / icon_file_name(theme); }
  // Runs the update with everything fixed except the theme, the one thing that varies between most
  // calls in these tests.
  void update(const ThemeColors& theme) { update_shortcut_icons(shell.folders(), data_dir, program_text(), theme); }

  // The Run value's type and text, or none when it is absent.
  std::optional<std::pair<DWORD, std::wstring>> run_value() const {
    DWORD type = 0, size = 0;
    const wchar_t* key = shell.folders().autostart.c_str();
    // Asked without a buffer, the call reports the type and the size in bytes. An absent value
    // ends here as nullopt.
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"Tarvelle", RRF_RT_ANY, &type, nullptr, &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    // The size is in bytes while the string counts wide characters of two bytes each, hence the
    // division.
    std::wstring data(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"Tarvelle", RRF_RT_ANY, &type, data.data(), &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    // The second call sets the size to what it really delivered, which may be less than announced.
    // The terminating zero is part of the data and is kept, so callers have to expect it.
    data.resize(size / sizeof(wchar_t));
    return std::pair{type, data};
  }

  // The order of these members matters, as each is initialized from those above it: the scratch
  // shell needs the temporary folder, and the two shortcut folders come from the shell. COM is set
  // up first and so shut down last.
  ComApartment com;
  TempDir tmp;
  test::ScratchShell shell{tmp.path()};
  fs::path programs = shell.folders().shortcuts[0];
  fs::path desktop = shell.folders().shortcuts[1];
  fs::path data_dir = tmp / "Tarvelle";
  fs::path program = tmp / "Programs" / path_from_text("\xC3\x81na") / "Tarvelle.exe";
};

TEST_F(WindowsShell, AutostartValueRoundTrip) {
  EXPECT_FALSE(autostart_enabled(shell.folders()));
  EXPECT_TRUE(set_autostart(shell.folders(), program_text(), false));  // nothing there: nothing happens
  EXPECT_EQ(run_value(), std::nullopt);

  EXPECT_TRUE(set_autostart(shell.folders(), program_text(), true));
  EXPECT_TRUE(autostart_enabled(shell.folders()));
  // REG_SZ, the byte count with its terminating zero: "program" --hidden.
  const std::wstring expected = L"\"" + program.native() + L"\" --hidden";
  // The extra L'\0' is the stored terminator, which run_value leaves in the text.
  EXPECT_EQ(run_value(), (std::pair{DWORD{REG_SZ}, expected + L'\0'}));

  // Moved and switched on again: the value names the new place.
  const fs::path moved = tmp / "Elsewhere" / "Tarvelle.exe";
  // This path is never created; the value is made from the text alone.
  EXPECT_TRUE(set_autostart(shell.folders(), path_text(moved), true));
  EXPECT_EQ(run_value(), (std::pair{DWORD{REG_SZ}, L"\"" + moved.native() + L"\" --hidden" + L'\0'}));

  EXPECT_TRUE(set_autostart(shell.folders(), program_text(), false));
  EXPECT_FALSE(autostart_enabled(shell.folders()));
  EXPECT_EQ(run_value(), std::nullopt);
}

TEST_F(WindowsShell, BothShortcutsGetTheIconFile) {
  // Both shortcuts start out showing the icon inside the program file, so a new location can only
  // come from the update.
  make_shortcut(programs / "Tarvelle.lnk", program, program.native());
  make_shortcut(desktop / "Tarvelle.lnk", program, program.native());
  const ThemeColors theme{};
  update(theme);
  ASSERT_TRUE(fs::exists(icon_path(theme)));
  const auto built = build_icon_file(theme);
  ASSERT_TRUE(built);
  EXPECT_EQ(test::read_file(icon_path(theme)), std::string(built->begin(), built->end()));
  EXPECT_EQ(icon_of(programs / "Tarvelle.lnk"), icon_path(theme).native());
  EXPECT_EQ(icon_of(desktop / "Tarvelle.lnk"), icon_path(theme).native());
  EXPECT_EQ(names_in(data_dir), std::vector<std::string>{icon_file_name(theme)});
}

TEST_F(WindowsShell, OnlyShortcutsToThisProgramChangeWhateverTheLetterCase) {
  const fs::path other_copy = tmp / "Old" / "Tarvelle.exe";
  const fs::path upper = tmp / "PROGRAMS" / path_from_text("\xC3\x81NA") / "TARVELLE.EXE";  // "ÁNA"
  struct Case {
    fs::path target;
    bool changes;
  } cases[] = {{program, true}, {upper, true}, {other_copy, false}};
  // As in the Linux test, each case has its own theme, so there is always a new icon to point at
  // and an untouched shortcut means it was refused.
  int theme_number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(path_text(c.target));
    make_shortcut(desktop / "Tarvelle.lnk", c.target, L"C:\\old.ico");
    ThemeColors theme{};
    theme.on = static_cast<uint32_t>(++theme_number);
    update(theme);
    EXPECT_EQ(icon_of(desktop / "Tarvelle.lnk"), c.changes ? icon_path(theme).native() : L"C:\\old.ico");
  }
}

TEST_F(WindowsShell, SameThemeTwiceSavesNothingTheSecondTime) {
  make_shortcut(desktop / "Tarvelle.lnk", program, L"C:\\old.ico");
  const ThemeColors theme{};
  update(theme);
  const auto lnk_time = fs::last_write_time(desktop / "Tarvelle.lnk");
  const auto icon_time = fs::last_write_time(icon_path(theme));
  // The bytes are kept along with the time, since a save within the clock's resolution could leave
  // the time unchanged.
  const std::string lnk_bytes = test::read_file(desktop / "Tarvelle.lnk");
  // A file of the same shape written meanwhile survives: no new icon file, no clean-up.
  test::write_file(data_dir / "icon-stray.ico", "x");
  update(theme);
  EXPECT_EQ(fs::last_write_time(desktop / "Tarvelle.lnk"), lnk_time);
  EXPECT_EQ(test::read_file(desktop / "Tarvelle.lnk"), lnk_bytes);
  EXPECT_EQ(fs::last_write_time(icon_path(theme)), icon_time);
  EXPECT_EQ(names_in(data_dir), (std::vector<std::string>{"icon-stray.ico", icon_file_name(theme)}));
}

TEST_F(WindowsShell, ThemeAThenBThenARedrawsAAndRemovesOlderIconFiles) {
  make_shortcut(programs / "Tarvelle.lnk", program, program.native());
  test::write_file(data_dir / "Icon-old.ICO", "old");
  test::write_file(data_dir / "iconic.txt", "keep");
  ThemeColors a{}, b{};
  // A single changed colour gives b an icon file of its own, so applying it has to repoint the
  // shortcut and remove the file of a.
  b.accent2 = 0x123456;
  update(a);
  EXPECT_EQ(names_in(data_dir), (std::vector<std::string>{icon_file_name(a), "iconic.txt"}));
  update(b);
  EXPECT_EQ(names_in(data_dir), (std::vector<std::string>{icon_file_name(b), "iconic.txt"}));
  EXPECT_EQ(icon_of(programs / "Tarvelle.lnk"), icon_path(b).native());
  update(a);
  EXPECT_EQ(names_in(data_dir), (std::vector<std::string>{icon_file_name(a), "iconic.txt"}));
  EXPECT_EQ(icon_of(programs / "Tarvelle.lnk"), icon_path(a).native());
}

TEST_F(WindowsShell, OnlyTheDesktopShortcutOrADamagedOne) {
  // The Start-menu one was deleted by the user: it is not made again.
  make_shortcut(desktop / "Tarvelle.lnk", program, L"C:\\old.ico");
  // Must handle the desktop shortcut although the other one is missing.
  update(ThemeColors{});
  EXPECT_EQ(icon_of(desktop / "Tarvelle.lnk"), icon_path(ThemeColors{}).native());
  EXPECT_FALSE(fs::exists(programs / "Tarvelle.lnk"));

  // One that cannot be read stays as it is; the other is still handled.
  test::write_file(programs / "Tarvelle.lnk", "not a shortcut");
  ThemeColors other{};
  // A different theme gives the second update real work; with the first one the desktop shortcut
  // would already be up to date and prove nothing.
  other.accent = 0x010203;
  update(other);
  EXPECT_EQ(test::read_file(programs / "Tarvelle.lnk"), "not a shortcut");
  EXPECT_EQ(icon_of(desktop / "Tarvelle.lnk"), icon_path(other).native());
}

// An icon file that cannot be written leaves every shortcut as it was.
TEST_F(WindowsShell, FailedIconWriteChangesNoShortcut) {
  make_shortcut(programs / "Tarvelle.lnk", program, L"C:\\old.ico");
  make_shortcut(desktop / "Tarvelle.lnk", program, L"C:\\old.ico");
  // A plain file where the data folder should be, so creating the icon fails for another reason
  // than a missing folder.
  const fs::path not_a_folder = tmp / "plain-file";
  test::write_file(not_a_folder, "x");
  for (const fs::path& folder : {tmp / "missing", not_a_folder}) {
    SCOPED_TRACE(path_text(folder));
    update_shortcut_icons(shell.folders(), folder, program_text(), ThemeColors{});
    EXPECT_EQ(icon_of(programs / "Tarvelle.lnk"), L"C:\\old.ico");
    EXPECT_EQ(icon_of(desktop / "Tarvelle.lnk"), L"C:\\old.ico");
  }
  // The update does not create the data folder it was given, nor does it touch the file standing
  // in its place.
  EXPECT_FALSE(fs::exists(tmp / "missing"));
  EXPECT_EQ(test::read_file(not_a_folder), "x");
}

TEST(WindowsShellFolders, KnownFoldersAndTheRunKey) {
  const ShellFolders folders = user_shell_folders();
  // On Windows this member holds a registry key below the current user's root and not a folder;
  // run_value passes it on as a key in the same way.
  EXPECT_EQ(folders.autostart, fs::path(L"Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
  ASSERT_EQ(folders.shortcuts.size(), 2u);
  // Only the form of the paths is checked, as the real folders differ from one user and machine to
  // the next.
  for (const fs::path& folder : folders.shortcuts) {
    EXPECT_TRUE(folder.is_absolute()) << path_text(folder);
  }
}

#endif

}  // namespace
}  // namespace tarvelle
