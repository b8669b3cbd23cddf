#include "interp/interp.h"
#include "interp/rename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace interp
{
bool operator==(const RenameResult &a, const RenameResult &b)
{
    return a.err == b.err && a.old_name_kept == b.old_name_kept;
}

void PrintTo(const RenameResult &r, std::ostream *os)
{
    *os << "{err " << r.err << ", old_name_kept " << r.old_name_kept << "}";
}
} // namespace interp

namespace
{

// Each test runs in a scratch directory of its own, as the current directory.
class Interp : public testing::Test
{
  protected:
    void SetUp() override
    {
        char name[] = "/tmp/interp_test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        set_append_only(false);
        fs::current_path(old_);
        fs::remove_all(dir_);
    }

    // Sets or clears the current directory's append-only flag; false where the
    // file system has no such flag.
    static bool set_append_only(bool on)
    {
        const int fd = open(".", O_RDONLY | O_DIRECTORY);
        int flags = 0;
        bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            close(fd);
        return ok;
    }
    static void write(const std::string &name, const std::string &text) { std::ofstream(name) << text; }
    static std::string read(const std::string &name)
    {
        std::ostringstream s;
        s << std::ifstream(name).rdbuf();
        return s.str();
    }
    // Runs one command line; returns its status and what it wrote to stderr.
    static std::pair<int, std::string> run(const char *line)
    {
        testing::internal::CaptureStderr();
        const int status = interp::run(line);
        return {status, testing::internal::GetCapturedStderr()};
    }

    fs::path dir_, old_;
};

TEST_F(Interp, RenamesKeepingTheBytes)
{
    write("1.in.txt", "abc\n");
    EXPECT_EQ(run("ren 1.in.txt .1.in"), std::make_pair(0, std::string()));
    EXPECT_FALSE(fs::exists("1.in.txt"));
    EXPECT_EQ(read(".1.in"), "abc\n");
}

TEST_F(Interp, CommandWordIgnoresCaseAndBlanksAreFree)
{
    write("a", "x");
    EXPECT_EQ(run("  REN\ta   b  ").first, 0);
    write("c", "y");
    EXPECT_EQ(run("Ren c d").first, 0);
    EXPECT_EQ(read("b"), "x");
    EXPECT_EQ(read("d"), "y");
}

TEST_F(Interp, MissingSourceIsOneLine)
{
    EXPECT_EQ(run("ren 1.in.txt .1.in"),
              std::make_pair(1, std::string("ren 1.in.txt .1.in: no such file\n")));
    EXPECT_FALSE(fs::exists(".1.in"));
}

TEST_F(Interp, ExistingTargetOfAnyKindIsLeftUntouched)
{
    write("src", "new");
    write("file", "old");
    fs::create_directory("dir");
    fs::create_directory("full");
    write("full/inside", "kept");
    fs::create_symlink("nowhere", "link");
    for (const char *target : {"file", "dir", "full", "link"}) {
        const std::string line = std::string("ren src ") + target;
        EXPECT_EQ(run(line.c_str()), std::make_pair(1, line + ": target exists\n"));
    }
    EXPECT_EQ(read("src"), "new");
    EXPECT_EQ(read("file"), "old");
    EXPECT_EQ(read("full/inside"), "kept");
    EXPECT_TRUE(fs::is_empty("dir"));
    EXPECT_EQ(fs::read_symlink("link"), "nowhere");
}

TEST_F(Interp, MalformedLinesAreOneLineErrors)
{
    write("a", "x");
    const std::pair<const char *, const char *> cases[] = {
        {"copy a b", "copy a b: unknown command\n"},
        {"rename a b", "rename a b: unknown command\n"},
        {"ren", "ren: expects a source and a target name\n"},
        {"ren a", "ren a: expects a source and a target name\n"},
        {"ren a b c", "ren a b c: expects a source and a target name\n"},
        {"ren a sub/b", "ren a sub/b: names may not hold a directory\n"},
        {"ren ../a b", "ren ../a b: names may not hold a directory\n"},
    };
    for (const auto &[line, message] : cases)
        EXPECT_EQ(run(line), std::make_pair(1, std::string(message))) << line;
    EXPECT_EQ(read("a"), "x");
}

TEST_F(Interp, BlankLineDoesNothing)
{
    EXPECT_EQ(run(""), std::make_pair(0, std::string()));
    EXPECT_EQ(run(" \t "), std::make_pair(0, std::string()));
}

// Each way of renaming, tried on this disk: the atomic one and the fallbacks
// that file systems without renameat2's flag or without hard links end up in.
const std::pair<const char *, interp::RenameResult (*)(const char *, const char *)> ways[] = {
    {"rename_noreplace", interp::rename_noreplace},
    {"link_then_unlink", interp::link_then_unlink},
    {"check_then_rename", interp::check_then_rename},
};

TEST_F(Interp, EveryWayRenamesAndNeverReplaces)
{
    for (const auto &[way, rename] : ways) {
        SCOPED_TRACE(way);
        write("a", "x");
        write("b", "y");
        fs::create_directory("dir");
        fs::create_symlink("nowhere", "link");
        for (const char *target : {"b", "dir", "link"})
            EXPECT_EQ(rename("a", target), interp::RenameResult{EEXIST}) << target;
        EXPECT_EQ(read("a"), "x");
        EXPECT_EQ(read("b"), "y");
        EXPECT_TRUE(fs::is_empty("dir"));
        EXPECT_EQ(fs::read_symlink("link"), "nowhere");

        EXPECT_EQ(rename("a", "c"), interp::RenameResult{});
        EXPECT_FALSE(fs::exists("a"));
        EXPECT_EQ(read("c"), "x");
        EXPECT_EQ(rename("a", "d"), interp::RenameResult{ENOENT});
        EXPECT_FALSE(fs::exists("d"));

        // A source that is a directory moves as a whole.
        write("dir/inside", "z");
        EXPECT_EQ(rename("dir", "moved"), interp::RenameResult{});
        EXPECT_EQ(read("moved/inside"), "z");
        for (const auto &entry : fs::directory_iterator("."))
            fs::remove_all(entry.path());
    }
}

// A run killed between link and unlink leaves the file under both names: the
// ways that can leave it finish it, and nothing else counts as the same file.
TEST_F(Interp, BothNamesOfOneFileAreFinished)
{
    for (const auto &[way, rename] : ways) {
        SCOPED_TRACE(way);
        write("1.in.txt", "bytes");
        fs::create_hard_link("1.in.txt", ".1.in");
        const bool finishes = rename != interp::check_then_rename; // nothing there makes hard links
        EXPECT_EQ(rename("1.in.txt", ".1.in"),
                  finishes ? interp::RenameResult{} : interp::RenameResult{EEXIST});
        EXPECT_EQ(fs::exists("1.in.txt"), !finishes);
        EXPECT_EQ(read(".1.in"), "bytes");

        // The same name twice, or a name with its letters' case changed, is
        // never the other half of an interrupted rename.
        write("one", "kept");
        fs::create_hard_link("one", "ONE");
        EXPECT_EQ(rename("one", "one"), interp::RenameResult{EEXIST});
        EXPECT_EQ(rename("one", "ONE"), interp::RenameResult{EEXIST});
        EXPECT_EQ(read("one"), "kept");
        EXPECT_EQ(read("ONE"), "kept");
        for (const auto &entry : fs::directory_iterator("."))
            fs::remove_all(entry.path());
    }
}

TEST_F(Interp, InterpreterFinishesAnInterruptedRenameSilently)
{
    write("1.in.txt", "bytes");
    fs::create_hard_link("1.in.txt", ".1.in");
    EXPECT_EQ(run("ren 1.in.txt .1.in"), std::make_pair(0, std::string()));
    EXPECT_FALSE(fs::exists("1.in.txt"));
    EXPECT_EQ(read(".1.in"), "bytes");
    EXPECT_EQ(fs::hard_link_count(".1.in"), 1U);
}

// An append-only directory takes a new name but keeps the old one: the file
// stays under both, the new name is never taken back, and the reason is told.
TEST_F(Interp, OldNameThatCannotGoIsReportedAndTheNewOneKept)
{
    write("1.in.txt", "bytes");
    if (!set_append_only(true))
        GTEST_SKIP() << "this file system has no append-only directories";
    EXPECT_EQ(interp::link_then_unlink("1.in.txt", ".1.in"), (interp::RenameResult{EPERM, true}));
    // A later run meets both names and still cannot remove the old one.
    EXPECT_EQ(interp::rename_noreplace("1.in.txt", ".1.in"), (interp::RenameResult{EPERM, true}));
    ASSERT_TRUE(set_append_only(false));
    EXPECT_EQ(read("1.in.txt"), "bytes");
    EXPECT_EQ(read(".1.in"), "bytes");
}

} // namespace
