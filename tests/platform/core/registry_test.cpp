/*
 * Checks the registry that is kept as a REGEDIT4 text file, from the exact text written to
 * locking, undoing, and files that are damaged, linked or in another encoding. The fixture gives
 * each test a fresh settings folder, so a test starts without a file. An accessor reads the file
 * once, gathers its changes in memory and stores them when it closes or goes out of scope. The
 * tests therefore look at the file text only after that point, and use a second accessor to see
 * what was really stored. Some fork a child or lower a resource limit to have a second writer or a
 * save cut short.
 */
#include "platform/core/registry.h"
#include "tests/platform/core/temporary_config_home.h"

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::ERegistryException;
using platform::TRegistry;
using testsupport::TemporaryConfigHome;

const std::string kHosts = "Software\\Dravik\\Hosts";

class Registry : public testing::Test {
protected:
    // Opens the key and creates it if it is missing. Used as a temporary, as in
    // Opened(key).WriteString(...), the accessor is destroyed at the end of that statement, and
    // this is what stores the change. A test that keeps the result in a variable has to close it
    // before it looks at the file.
    TRegistry Opened(const std::string& key) {
        TRegistry registry;
        EXPECT_TRUE(registry.OpenKey(key, true));
        return registry;
    }

    // Built before the test body and destroyed after it, so an accessor local to a test that saves
    // as it goes out of scope still finds the temporary folder and not the user's own settings.
    TemporaryConfigHome home;
};

TEST_F(Registry, WritesTheTextFormOfTheExportedRegistry) {
    TRegistry hosts = Opened(kHosts);
    hosts.WriteString("lasthost", "home server");
    hosts.WriteString("emailaddress", "me@example.org");
    hosts.CloseKey();
    TRegistry profile = Opened(kHosts + "\\home server");
    profile.WriteString("address", "ftp.example.org");
    profile.WriteBool("anonymous", false);
    // 12 is a control character and 9c alone is not valid UTF-8, so this text cannot stand between
    // quotes in the file. It is stored as hex(1):5a,12,9c, with no closing zero.
    profile.WriteString("password", "\x5a\x12\x9c");
    profile.WriteString("subdir", "C:\\up \"new\"");
    profile.CloseKey();
    Opened("Software\\Dravik\\Options\\Extensions");
    Opened(kHosts + "\\Apple");

    // Software, Dravik and Options hold nothing but sub keys and get no header of their own. Apple
    // and Extensions are empty too, but nothing below them would show that they exist, so their
    // headers are written. Apple stands before home server although it was made later.
    EXPECT_EQ(TemporaryConfigHome::FileText(),
              "REGEDIT4\n"
              "\n[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts]\n"
              "\"lasthost\"=\"home server\"\n"
              "\"emailaddress\"=\"me@example.org\"\n"
              "\n[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\Apple]\n"
              "\n[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\home server]\n"
              "\"address\"=\"ftp.example.org\"\n"
              "\"anonymous\"=dword:00000000\n"
              "\"password\"=hex(1):5a,12,9c\n"
              "\"subdir\"=\"C:\\\\up \\\"new\\\"\"\n"
              "\n[HKEY_CURRENT_USER\\Software\\Dravik\\Options\\Extensions]\n");
}

TEST_F(Registry, NamesIgnoreLetterCaseAndKeepTheirFirstSpelling) {
    Opened(kHosts + "\\Home").WriteString("Address", "one");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("SOFTWARE\\dravik\\HOSTS\\home", false));
    // The value exists as Address, so this replaces its text and keeps that spelling. A comparison
    // that minded case would leave two values here, and GetValueNames would list both.
    registry.WriteString("ADDRESS", "two");
    EXPECT_EQ(registry.ReadString("address"), "two");
    EXPECT_EQ(registry.GetValueNames(), std::vector<std::string>{"Address"});
    // The accessor still stands in Hosts\home. The path is taken from the root all the same, not
    // from the current key, so no CloseKey is needed in between.
    ASSERT_TRUE(registry.OpenKey(kHosts, false));
    EXPECT_EQ(registry.GetKeyNames(), std::vector<std::string>{"Home"});
}

TEST_F(Registry, ListsSubKeysAlphabeticallyAndValuesInTheOrderFirstWritten) {
    for (const char* name : {"beta", "Alpha", "gamma", "Delta"}) Opened(kHosts + "\\" + name);
    TRegistry registry = Opened(kHosts);
    for (const char* name : {"b", "a", "c"}) registry.WriteString(name, "x");
    // Writing a value that is there already keeps its place: the order stays b, a, c and does not
    // become b, c, a.
    registry.WriteString("a", "again");
    // Case is left out of the ordering. By plain byte values the capitals would come first, giving
    // Alpha, Delta, beta, gamma.
    EXPECT_EQ(registry.GetKeyNames(), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));
    EXPECT_EQ(registry.GetValueNames(), (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(Registry, KeepsEveryByteOfAText) {
    std::string every;
    // Starts at 1 because a zero byte ends a text when it is read back, as the value "cut" shows
    // in the test of typed values.
    for (int code = 1; code <= 255; ++code) every += static_cast<char>(code);
    const std::string printable = "Grüße \"quoted\" back\\slash";
    TRegistry registry = Opened(kHosts);
    registry.WriteString("every", every);
    registry.WriteString("printable", printable);
    registry.WriteString("empty", "");
    registry.CloseKey();

    TRegistry reader;
    ASSERT_TRUE(reader.OpenKey(kHosts, false));
    EXPECT_EQ(reader.ReadString("every"), every);
    EXPECT_EQ(reader.ReadString("printable"), printable);
    EXPECT_EQ(reader.ReadString("empty"), "");
    // Letters outside ASCII do not force the hex form: valid UTF-8 stays readable between quotes,
    // and just the quotes and backslashes are escaped.
    EXPECT_NE(TemporaryConfigHome::FileText().find("\"printable\"=\"Grüße \\\"quoted\\\" back\\\\slash\""),
              std::string::npos);
}

TEST_F(Registry, ReadsTypedValuesAndRefusesAnotherType) {
    // Holds what an editor or a person may write and the program itself does not: Windows line
    // ends, a comment, a hex value carried on to an indented second line, bytes after the closing
    // zero, and a dword of a single digit.
    TemporaryConfigHome::WriteFile(
        "REGEDIT4\r\n"
        "; written by hand\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Dravik\\Options]\r\n"
        "\"expand\"=hex(2):25,48,4f,4d,45,\\\r\n"
        "  25,00,6a,75,6e,6b\r\n"
        "\"cut\"=hex(1):61,00,62\r\n"
        "\"flag\"=dword:00000002\r\n"
        "\"off\"=dword:0\r\n"
        "\"text\"=\"1\"\r\n"
        "\"blob\"=hex:01,02\r\n");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Options", false));
    // The bytes 25,48,4f,4d,45,25 spell %HOME%. The 00 after them ends the text, so the last four
    // bytes are not given, and the variable's name comes back as it stands, not replaced by its
    // value.
    EXPECT_EQ(registry.ReadString("expand"), "%HOME%");
    EXPECT_EQ(registry.ReadString("cut"), "a");
    // A dword of 2 counts as true: whatever is not zero does. ReadInteger still gives the 2
    // itself.
    EXPECT_TRUE(registry.ReadBool("flag"));
    EXPECT_FALSE(registry.ReadBool("off"));
    EXPECT_EQ(registry.ReadInteger("flag"), 2u);
    // Turns a refusal into its message. A read that throws nothing gives "no error", so a type
    // wrongly accepted shows up as a mismatch in the comparisons below.
    const auto readError = [&](auto read, const std::string& name) {
        try {
            read(name);
        } catch (const ERegistryException& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(readError([&](const std::string& n) { registry.ReadBool(n); }, "text"), "Invalid data type for 'text'");
    EXPECT_EQ(readError([&](const std::string& n) { registry.ReadInteger(n); }, "cut"), "Invalid data type for 'cut'");
    EXPECT_EQ(readError([&](const std::string& n) { registry.ReadString(n); }, "flag"), "Invalid data type for 'flag'");
    EXPECT_EQ(readError([&](const std::string& n) { registry.ReadString(n); }, "blob"), "Invalid data type for 'blob'");

    registry.WriteString("new", "v");  // other types are kept as read
    registry.CloseKey();
    EXPECT_NE(TemporaryConfigHome::FileText().find("\"blob\"=hex:01,02\n"), std::string::npos);
    // The value was read as a text up to its zero, yet it is saved with all eleven bytes, now on
    // one line. A save must not shorten values that the program merely read.
    EXPECT_NE(TemporaryConfigHome::FileText().find("\"expand\"=hex(2):25,48,4f,4d,45,25,00,6a,75,6e,6b\n"),
              std::string::npos);
}

TEST_F(Registry, DeletesAKeyWithEverythingUnderIt) {
    Opened(kHosts + "\\old\\deeper").WriteString("v", "1");
    Opened(kHosts + "\\old").WriteString("address", "a");
    Opened(kHosts + "\\other").WriteString("address", "b");
    TRegistry registry;
    // Works with no key open and takes the name in another case. The two look-ups below see the
    // deletion at once, before this accessor has stored it.
    EXPECT_TRUE(registry.DeleteKey(kHosts + "\\OLD"));
    EXPECT_FALSE(registry.KeyExists(kHosts + "\\old"));
    EXPECT_FALSE(registry.KeyExists(kHosts + "\\old\\deeper"));
    EXPECT_TRUE(registry.KeyExists(kHosts + "\\other"));
    // A key that is not there gives false and no exception.
    EXPECT_FALSE(registry.DeleteKey(kHosts + "\\old"));
}

TEST_F(Registry, KeepsTheFilePrivate) {
    Opened(kHosts).WriteString("a", "1");
    ::chmod(platform::RegistryFilePath().c_str(), 0644);
    // The mode 0644 set by hand must not pass on to the file this save leaves: the settings can
    // hold passwords, so it has to be 0600 again, readable by its owner alone.
    Opened(kHosts).WriteString("b", "2");
    struct stat info {};
    ASSERT_EQ(::stat(platform::RegistryFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Registry, ASaveCutShortBeforeTheRenameLeavesTheOldFileWhole) {
    TRegistry registry = Opened(kHosts);
    registry.WriteString("lasthost", "home");
    registry.CloseKey();
    const std::string before = TemporaryConfigHome::FileText();

    // The file-size limit makes the temporary file's write fail half-way.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error that the registry can turn into an exception.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Sixteen bytes more than the present file: enough to begin the new text, far too little for
    // the 4096 bytes added to it.
    small.rlim_cur = before.size() + 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // EXPECT_THROW goes on after a failure, so the old limit and handler are put back whatever
    // happens here. Left in force, the limit would hit whatever this process writes to files
    // later.
    EXPECT_THROW(
        {
            registry.OpenKey(kHosts, false);
            registry.WriteString("big", std::string(4096, 'x'));
            registry.CloseKey();
        },
        ERegistryException);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(TemporaryConfigHome::FileText(), before);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(platform::RegistryFilePath().parent_path()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    // The half-written temporary file has been removed. The lock file belongs here: it stays in
    // the folder between saves.
    EXPECT_EQ(files, (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

TEST_F(Registry, AnAccessorStoresItsChangesTogetherWhenItCloses) {
    Opened(kHosts).WriteString("lasthost", "old");
    const std::string before = TemporaryConfigHome::FileText();

    TRegistry writer = Opened(kHosts);
    writer.WriteString("lasthost", "new");
    // Deletes the key the accessor stands in, together with the value just written. Opening it
    // again gives an empty key, so "lasthost" is gone from the accessor's own view while the file
    // still has the old one.
    writer.DeleteKey(kHosts);
    EXPECT_TRUE(writer.OpenKey(kHosts, true));
    writer.WriteString("emailaddress", "me@example.org");
    EXPECT_EQ(writer.GetValueNames(), std::vector<std::string>{"emailaddress"});
    EXPECT_EQ(TemporaryConfigHome::FileText(), before);
    TRegistry other;
    ASSERT_TRUE(other.OpenKey(kHosts, false));
    EXPECT_EQ(other.ReadString("lasthost"), "old");
    // A second change in the same program fails instead of waiting for ever
    // on the lock the first one holds.
    EXPECT_THROW(other.WriteString("lasthost", "other"), ERegistryException);
    // OpenKey was to create a key, which is a change and needs the lock. It tells the failure by
    // its result, where WriteString throws.
    EXPECT_FALSE(other.OpenKey(kHosts + "\\new", true));

    writer.CloseKey();
    EXPECT_EQ(other.ReadString("lasthost"), "old") << "an accessor answers from the file as it first read it";
    other.WriteString("lasthost", "other");  // the lock is free again, and the file is read afresh
    EXPECT_EQ(other.ReadString("emailaddress"), "me@example.org");
    other.CloseKey();
    TRegistry reader;
    ASSERT_TRUE(reader.OpenKey(kHosts, false));
    // The order shows whose file was built on: writer left emailaddress alone in the key, and
    // other then added lasthost after it. Had other saved the tree it first read, emailaddress
    // would be lost.
    EXPECT_EQ(reader.GetValueNames(), (std::vector<std::string>{"emailaddress", "lasthost"}));
}

// Any number of look-ups cost one read of the file, and a save one rewrite.
TEST_F(Registry, AnAccessorReadsTheFileOnceAndWritesItOnce) {
    Opened(kHosts + "\\p").WriteString("address", "a");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kHosts + "\\p", false));
    EXPECT_EQ(registry.ReadString("address"), "a");
    // With the file gone, a second read would find no keys at all, so the look-ups below can
    // succeed only from what the accessor already holds.
    fs::remove(platform::RegistryFilePath());
    EXPECT_TRUE(registry.ValueExists("address"));
    EXPECT_TRUE(registry.KeyExists(kHosts));
    EXPECT_FALSE(fs::exists(platform::RegistryFilePath())) << "looking wrote nothing";
}

TEST_F(Registry, APartThatFailsIsUndoneAndTheRestIsStored) {
    TRegistry registry = Opened(kHosts);
    registry.WriteString("lasthost", "p");
    // The part opens another key, stores a value that is fine, then fails on a name with a line
    // end. ChangeWhole takes back the key and the value, returns to the key that was current and
    // passes the exception on. The "lasthost" written before the part still waits to be stored.
    EXPECT_THROW(registry.ChangeWhole([&] {
        ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Options", true));
        registry.WriteString("passivemode", "1");
        registry.WriteString("bad\nname", "x");
    }),
                 ERegistryException);
    EXPECT_EQ(registry.ReadString("lasthost"), "p") << "the current key is the one before the part";
    // The failure before does not spoil the accessor: a later part is kept, and CloseKey stores it
    // along with "lasthost".
    registry.ChangeWhole([&] { registry.WriteString("emailaddress", "me@example.org"); });
    registry.CloseKey();
    TRegistry reader;
    EXPECT_FALSE(reader.KeyExists("Software\\Dravik\\Options"));
    ASSERT_TRUE(reader.OpenKey(kHosts, false));
    EXPECT_EQ(reader.GetValueNames(), (std::vector<std::string>{"lasthost", "emailaddress"}));
}

TEST_F(Registry, AnAccessorLeftByAnErrorStoresNothing) {
    Opened(kHosts).WriteString("lasthost", "old");
    const std::string before = TemporaryConfigHome::FileText();
    try {
        // Declared inside the try block, so that the exception destroys it on the way out. The
        // destructor has to tell this from an ordinary end of scope, where it would store: here
        // even the valid "new" must not reach the file.
        TRegistry registry = Opened(kHosts);
        registry.WriteString("lasthost", "new");
        registry.WriteString("bad\nname", "x");
        ADD_FAILURE() << "a name with a line end was stored";
    } catch (const ERegistryException& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'bad\nname': the name cannot be stored");
    }
    EXPECT_EQ(TemporaryConfigHome::FileText(), before);
}

TEST_F(Registry, TwoProcessesNeverUndoEachOthersValues) {
    constexpr int kWrites = 40;
    // One accessor makes all forty writes and stores the whole file when it goes. The process that
    // comes second must therefore wait for the lock and then read afresh, or its save would drop
    // the forty values of the first.
    const auto writeMany = [](const std::string& prefix) {
        TRegistry registry;
        registry.OpenKey(kHosts, true);
        for (int i = 0; i < kWrites; ++i) registry.WriteString(prefix + std::to_string(i), "x");
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit on both ways out. Returning or throwing would carry it on into the
    // fixture's destructor and the test runner, and the temporary folder could be removed under
    // the parent.
    if (child == 0) {
        try {
            writeMany("child");
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    writeMany("parent");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kHosts, false));
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_TRUE(registry.ValueExists("child" + std::to_string(i))) << i;
        EXPECT_TRUE(registry.ValueExists("parent" + std::to_string(i))) << i;
    }
}

TEST_F(Registry, MovesADamagedFileAsideAndTellsItsCaller) {
    const std::string damaged = "REGEDIT4\n[HKEY_CURRENT_USER\\Software]\n\"broken\"=dword:zz\n";
    TemporaryConfigHome::WriteFile(damaged);
    TRegistry registry;
    // There is no problem to tell before the file has been read. The first look-up reads it, finds
    // that zz is no hex number, moves the file aside and goes on with an empty registry.
    EXPECT_FALSE(registry.ReadProblem());
    EXPECT_FALSE(registry.OpenKey(kHosts, false));
    EXPECT_FALSE(registry.KeyExists("Software"));
    ASSERT_TRUE(registry.ReadProblem());
    EXPECT_NE(registry.ReadProblem()->find("could not be read. It was moved to"), std::string::npos);

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(platform::RegistryFilePath().parent_path()))
        if (entry.path().filename().string().starts_with("registry.reg.damaged-")) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream in(aside[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);

    // Found by the read that a change makes, too.
    TemporaryConfigHome::WriteFile("not a registry file");
    // No look-up comes first here: the file is read in order to create the key. The accessor
    // starts from an empty tree, so the save below makes a new file.
    TRegistry writer = Opened(kHosts);
    ASSERT_TRUE(writer.ReadProblem());
    writer.WriteString("lasthost", "fresh");
    writer.CloseKey();
    EXPECT_NE(TemporaryConfigHome::FileText().find("\"lasthost\"=\"fresh\""), std::string::npos);
}

// Every damaged file keeps a copy of its own: one found in the same second
// as another, or where a copy of that time is there already, never takes
// that one's place.
TEST_F(Registry, ADamagedFileMovedAsideNeverReplacesAnEarlierCopy) {
    const fs::path folder = platform::RegistryFilePath().parent_path();
    fs::create_directories(folder);
    const auto now = std::chrono::system_clock::now().time_since_epoch() / std::chrono::seconds(1);
    std::map<std::string, std::string> expected;
    // Takes the names for this second and the two after it, so that the names the registry would
    // choose first are in use even if the clock moves on during the test.
    for (auto stamp = now; stamp < now + 3; ++stamp) {
        const std::string name = "registry.reg.damaged-" + std::to_string(stamp);
        std::ofstream(folder / name) << "earlier " << stamp;
        expected[name] = "earlier " + std::to_string(stamp);
    }
    for (const std::string damaged : {"first damaged", "second damaged"}) {
        TemporaryConfigHome::WriteFile(damaged);
        TRegistry registry;
        EXPECT_FALSE(registry.KeyExists("Software"));
        ASSERT_TRUE(registry.ReadProblem());
        EXPECT_NE(registry.ReadProblem()->find("It was moved to"), std::string::npos) << *registry.ReadProblem();
        // The name a moved file gets is not known beforehand, so it is entered under its text, as
        // in "<first damaged>". The earlier copies are entered under their real names.
        expected["<" + damaged + ">"] = damaged;
    }
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("registry.reg.damaged-")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        // An earlier copy that had been replaced would be missing under its name, and a damaged
        // file that was lost would be missing under its text. One comparison of the two maps finds
        // both.
        found[text.starts_with("earlier") ? name : "<" + text + ">"] = text;
    }
    EXPECT_EQ(found, expected);
}

// A settings folder the program may not write in: the failed change says
// where and why.
TEST_F(Registry, AChangeThatCannotBeMadeTellsThePathAndTheReason) {
    const fs::path lock = platform::RegistryFilePath().string() + ".lock";
    fs::create_directories(lock);  // a lock file that cannot be opened, even by root
    TRegistry registry;
    EXPECT_FALSE(registry.OpenKey(kHosts, true));
    EXPECT_EQ(registry.ChangeFailure(), "Cannot open " + lock.string() + ": Is a directory");
    // Merely looking for a key does not touch the lock, and the call clears the message left by
    // the one before. An empty message with a false result means that the key is not there.
    EXPECT_FALSE(registry.OpenKey(kHosts, false));
    EXPECT_EQ(registry.ChangeFailure(), "") << "a missing key is no failure of the file";
}

// ---- Hostile settings files ----

// Runs the look-up in a child process and gives whether it ended, well, within
// a few seconds: a read that blocks fails the test instead of hanging it.
bool EndsSoon(const std::function<bool()>& lookUp) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(lookUp() ? 0 : 1);
    // Up to 500 looks, 10 ms apart, make about five seconds. WNOHANG lets waitpid return at once
    // while the child still runs. A child that outlasts this is killed and then waited for, so
    // that none is left over.
    for (int waited = 0; waited < 500; ++waited) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ::usleep(10'000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return false;
}

TEST_F(Registry, AnythingButAPlainFileIsAnUnreadableFileLeftAlone) {
    const fs::path path = platform::RegistryFilePath();
    fs::create_directories(path.parent_path());
    // Opening a fifo for reading normally blocks until somebody opens it for writing, which nobody
    // does here. That is why the look-up runs in EndsSoon's child.
    for (const char* kind : {"directory", "fifo"}) {
        SCOPED_TRACE(kind);
        if (std::string(kind) == "directory") {
            fs::create_directory(path);
        } else {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        // Defaults, the caller told, and nothing written over it.
        EXPECT_TRUE(EndsSoon([] {
            TRegistry registry;
            const bool empty = !registry.KeyExists(kHosts);
            const bool told = registry.ReadProblem() &&
                              registry.ReadProblem()->find("Dravik goes on with default settings") != std::string::npos;
            return empty && told && !registry.OpenKey(kHosts, true);
        }));
        EXPECT_EQ(fs::status(path).type(),
                  std::string(kind) == "directory" ? fs::file_type::directory : fs::file_type::fifo);
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(path.parent_path())) files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        // No damaged- copy is there, so the directory or fifo was not moved. The lock file comes
        // from the attempt to create a key, and it stays for the second round, which expects the
        // same two names.
        EXPECT_EQ(files, (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
        fs::remove(path);
    }
}

// Dotfiles kept in a repository are linked into place.
TEST_F(Registry, ALinkedFileIsWrittenThroughTheLink) {
    const fs::path link = platform::RegistryFilePath();
    const fs::path dotfiles = link.parent_path().parent_path() / "dotfiles";
    fs::create_directories(dotfiles);
    fs::create_directories(link.parent_path());
    std::ofstream(dotfiles / "dravik.reg")
        << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts]\n\"lasthost\"=\"old\"\n";
    // A relative target counts from the folder of the link, not from the working directory, so it
    // leads to the dotfiles folder beside the settings folder.
    fs::create_symlink("../dotfiles/dravik.reg", link);

    TRegistry registry = Opened(kHosts);
    EXPECT_EQ(registry.ReadString("lasthost"), "old");
    registry.WriteString("lasthost", "new");
    registry.CloseKey();

    // A rename on to the link's own path would put a plain file in its place, and the file in
    // dotfiles would keep the old text.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(TemporaryConfigHome::FileText().find("\"lasthost\"=\"new\""), std::string::npos);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dotfiles)) files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"dravik.reg"}) << "the temporary file was made beside the target";
}

// A writer killed before its rename leaves its temporary file behind; the
// user's own files beside it, whatever their names, stay.
TEST_F(Registry, TheNextWriteRemovesTemporaryFilesLeftBehind) {
    Opened(kHosts).WriteString("lasthost", "a");
    const fs::path folder = platform::RegistryFilePath().parent_path();
    // Just the first two names have both this file's name and the saving- mark. The others miss
    // one or the other: other.reg.saving-Ab3xQ9 has the mark but belongs to another file.
    for (const char* name : {"registry.reg.saving-Ab3xQ9", "registry.reg.saving-zzzzzz", "registry.reg.backup",
                             "registry.reg.damaged-1700000000", "registry.reg.notes", "other.reg.saving-Ab3xQ9"})
        std::ofstream(folder / name) << "left";
    Opened(kHosts).WriteString("lasthost", "b");
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<std::string>{"other.reg.saving-Ab3xQ9", "registry.reg", "registry.reg.backup",
                                        "registry.reg.damaged-1700000000", "registry.reg.lock", "registry.reg.notes"}));
}

// A writer killed with its temporary file half written: the next save
// finds it and removes it, and nothing of it reaches the settings.
TEST_F(Registry, AWriterKilledDuringItsSaveLeavesNothingForTheNextOne) {
    Opened(kHosts).WriteString("lasthost", "before");
    const fs::path folder = platform::RegistryFilePath().parent_path();
    const std::string before = TemporaryConfigHome::FileText();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Killed inside its write, as kill -9 finds a writer; no core file.
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // The text to store is over 100000 bytes and a file may grow to 4096, so the write that
        // goes past this raises SIGXFSZ. Its default action ends the child on the spot, and no
        // destructor removes the temporary file.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TRegistry writer = Opened(kHosts);
        writer.WriteString("big", std::string(100000, 'x'));
        writer.CloseKey();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that reached its _exit(0) would have saved in the ordinary way, and the checks below
    // would say nothing about a killed writer.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was to be killed in its write";
    EXPECT_EQ(TemporaryConfigHome::FileText(), before);
    const auto leftovers = [&] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            count += entry.path().filename().string().starts_with("registry.reg.saving-");
        return count;
    };
    ASSERT_EQ(leftovers(), 1);
    // This change also shows that the lock ended with the process that held it: the lock file
    // still exists, but nobody has to wait for it.
    Opened(kHosts).WriteString("lasthost", "after");
    EXPECT_EQ(leftovers(), 0);
    EXPECT_EQ(TemporaryConfigHome::FileText().find("big"), std::string::npos);
}

// What other programs write: a UTF-8 byte-order mark, or Windows' own
// registry editor's UTF-16 form. Writing stays REGEDIT4 without a mark.
TEST_F(Registry, ReadsAByteOrderMarkAndTheWindowsEditorsUtf16Form) {
    const QString windows =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts]\r\n"
        "\"lasthost\"=\"Grüße\"\r\n"
        "\"path\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\r\n"
        "\"flag\"=dword:00000001\r\n";
    QByteArray utf16("\xFF\xFE", 2);
    // utf16() gives 16-bit units in the machine's own byte order, two bytes each, hence size() *
    // 2. They agree with the mark FF FE on a little-endian machine.
    utf16 += QByteArray(reinterpret_cast<const char*>(windows.utf16()), windows.size() * 2);
    const std::string utf8Marked =
        "\xEF\xBB\xBFREGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts]\n"
        "\"lasthost\"=\"Grüße\"\n\"path\"=hex(2):25,48,4f,4d,45,25,00\n\"flag\"=dword:00000001\n";
    for (const std::string& file : {utf8Marked, utf16.toStdString()}) {
        TemporaryConfigHome::WriteFile(file);
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(kHosts, false));
        EXPECT_FALSE(registry.ReadProblem());
        EXPECT_EQ(registry.ReadString("lasthost"), "Grüße");
        EXPECT_EQ(registry.ReadString("path"), "%HOME%");
        EXPECT_TRUE(registry.ReadBool("flag"));
        registry.WriteString("emailaddress", "me@example.org");
        registry.CloseKey();
        // Both forms give the same file. In the UTF-16 one, hex(2) holds two bytes for each
        // character: its 14 bytes for %HOME% and the closing zero become the 7 bytes
        // 25,48,4f,4d,45,25,00 that REGEDIT4 uses.
        EXPECT_EQ(
            TemporaryConfigHome::FileText(),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts]\n\"lasthost\"=\"Grüße\"\n"
            "\"path\"=hex(2):25,48,4f,4d,45,25,00\n\"flag\"=dword:00000001\n\"emailaddress\"=\"me@example.org\"\n");
    }
}

// No real file nests keys that deep; the tree is freed and written by
// recursion on the depth, so such a file is taken as damaged.
TEST_F(Registry, AKeyNestedDeeperThanAnyRealFileIsADamagedFile) {
    std::string deep = "Software";
    for (int level = 0; level < 200'000; ++level) deep += "\\a";
    TemporaryConfigHome::WriteFile("REGEDIT4\n\n[HKEY_CURRENT_USER\\" + deep + "]\n\"v\"=\"1\"\n");
    TRegistry registry;
    EXPECT_FALSE(registry.KeyExists("Software"));
    ASSERT_TRUE(registry.ReadProblem());
    EXPECT_NE(registry.ReadProblem()->find("It was moved to"), std::string::npos);
    EXPECT_FALSE(registry.OpenKey(deep, true)) << "nor is such a key made";
    // The loop runs from level 2 to level 511 and adds 510 names to Software, which makes 511 in
    // all. A key that deep must still be taken.
    std::string deepest = "Software";
    for (int level = 2; level < 512; ++level) deepest += "\\a";
    EXPECT_TRUE(registry.OpenKey(deepest, true));
    registry.WriteString("v", "1");
    registry.CloseKey();
    // A new accessor reads the file again, so a key that may be created must also be accepted on
    // reading and not make its file a damaged one.
    EXPECT_TRUE(TRegistry().KeyExists(deepest));
}

}  // namespace
