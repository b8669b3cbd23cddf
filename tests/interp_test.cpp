#include "interp/interp.h"
#include "interp/rename.h"
#include "src/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace interp
{
bool operator==(const RenameResult &a, const RenameResult &b)
{
    return a.kind == b.kind && a.err == b.err && a.unsynced == b.unsynced;
}

void PrintTo(const RenameResult &r, std::ostream *os)
{
    *os << "{kind " << r.kind << ", err " << r.err << ", unsynced " << r.unsynced << "}";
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
        // Under TMPDIR, so the same tests run on a mounted file system.
        const char *tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/interp_test.XXXXXX";
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir_ = name;
        old_ = fs::current_path();
        fs::current_path(dir_);
        // A fresh interpreter for each case, as a run has one of its own.
        interpreter_.emplace(rules_for(fs_kind_here()));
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
    // Runs one command line; says what became of it: "" when renamed, the
    // reason when it failed. The interpreter itself never writes a line.
    std::string run(const char *line)
    {
        testing::internal::CaptureStderr();
        const Outcome outcome = interpreter_->run(line);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        switch (outcome.kind) {
        case Outcome::renamed:
            return "";
        case Outcome::already_renamed:
            return "(already renamed)";
        case Outcome::missing:
        case Outcome::taken:
        case Outcome::failed:
            break;
        }
        EXPECT_NE(outcome.reason, "");
        return outcome.reason;
    }

    fs::path dir_, old_;
    std::optional<interp::Interpreter> interpreter_;
};

using Result = interp::RenameResult;

TEST_F(Interp, RenamesKeepingTheBytes)
{
    write("1.in.txt", "abc\n");
    EXPECT_EQ(run("ren 1.in.txt .1.in"), "");
    EXPECT_FALSE(fs::exists("1.in.txt"));
    EXPECT_EQ(read(".1.in"), "abc\n");
}

TEST_F(Interp, CommandWordIgnoresCaseAndBlanksAreFree)
{
    write("a", "x");
    EXPECT_EQ(run("  REN\ta   b  "), "");
    write("c", "y");
    EXPECT_EQ(run("Ren c d"), "");
    EXPECT_EQ(read("b"), "x");
    EXPECT_EQ(read("d"), "y");
}

// A source missing under both names fails; one whose new name is there was
// renamed before (an interrupted or concurrent run) and is no failure.
TEST_F(Interp, MissingSourceFailsUnlessAlreadyRenamed)
{
    EXPECT_EQ(run("ren 1.in.txt .1.in"), "no such file");
    EXPECT_FALSE(fs::exists(".1.in"));
    write(".1.in", "done");
    EXPECT_EQ(run("ren 1.in.txt .1.in"), "(already renamed)");
    EXPECT_EQ(read(".1.in"), "done");
    fs::create_symlink("nowhere", ".2.in");
    EXPECT_EQ(run("ren 2.in.txt .2.in"), "(already renamed)");
}

// Where a file system cannot show that two names are one file, an interrupted
// rename looks like a copy: a target with the very same bytes names the remedy.
// A power cut in a rename on FAT can leave the bytes under the old name and the
// new one empty: that names its remedy too.
TEST_F(Interp, TargetLeftByAnInterruptedRenameNamesTheRemedy)
{
    const std::string same = "target exists and holds the same bytes; if an earlier run was interrupted, "
                             "remove 3.in.txt";
    const std::string empty = "target exists and is empty; if an earlier run was interrupted, remove .3.in";
    const std::string big(100000, 'b');
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"bytes", "bytes", same},
        {"", "", same},
        {big, big, same},
        {big, big + "c", "target exists"},
        {big + "c", big + "d", "target exists"},
        {"a", "b", "target exists"},
        {"bytes", "", empty},
        {"", "bytes", "target exists"},
    };
    for (const auto &[source, target, reason] : cases) {
        write("3.in.txt", source);
        write(".3.in", target);
        EXPECT_EQ(run("ren 3.in.txt .3.in"), reason);
        EXPECT_EQ(read("3.in.txt"), source);
        EXPECT_EQ(read(".3.in"), target);
    }
}

// The same-bytes hint is no oracle and has a bound: a target of another owner
// (someone who can write the directory planting a guess at a file they cannot
// read) or a pair past the size cap gets the plain line, whatever it holds.
TEST_F(Interp, SameBytesOnlyForOneOwnerAndUpToTheCap)
{
    write("1.in.txt", "secret");
    write(".1.in", "secret");
    ASSERT_EQ(chown(".1.in", 65534, 65534), 0);
    EXPECT_EQ(run("ren 1.in.txt .1.in"), "target exists");
    write(".1.in", "");
    EXPECT_EQ(run("ren 1.in.txt .1.in"), "target exists");

    // Sparse, so the test writes nothing: equal zeros past 64 MiB are not read.
    for (const char *name : {"2.in.txt", ".2.in"}) {
        write(name, "");
        fs::resize_file(name, (64 << 20) + 1);
    }
    EXPECT_EQ(run("ren 2.in.txt .2.in"), "target exists");
    fs::resize_file("2.in.txt", 64 << 20);
    fs::resize_file(".2.in", 64 << 20);
    EXPECT_EQ(run("ren 2.in.txt .2.in"),
              "target exists and holds the same bytes; if an earlier run was interrupted, remove 2.in.txt");
    EXPECT_EQ(read("1.in.txt"), "secret");
}

TEST_F(Interp, ExistingTargetOfAnyKindIsLeftUntouched)
{
    write("src", "new");
    write("file", "old");
    fs::create_directory("dir");
    fs::create_directory("full");
    write("full/inside", "kept");
    fs::create_symlink("nowhere", "link");
    ASSERT_EQ(mkfifo("fifo", 0644), 0); // never opened: no writer would ever come
    for (const char *target : {"file", "dir", "full", "link", "fifo"}) {
        const std::string line = std::string("ren src ") + target;
        EXPECT_EQ(run(line.c_str()), "target exists") << target;
    }
    EXPECT_EQ(read("src"), "new");
    EXPECT_EQ(read("file"), "old");
    EXPECT_EQ(read("full/inside"), "kept");
    EXPECT_TRUE(fs::is_empty("dir"));
    EXPECT_EQ(fs::read_symlink("link"), "nowhere");
    EXPECT_TRUE(fs::is_fifo("fifo"));
}

// The renamer starts the way its file system's rules say: atomic but on
// SMB, whose server carries the atomic flag out as a check and a rename.
TEST_F(Interp, WayComesFromTheFileSystemType)
{
    const std::pair<FsKind, Way> cases[] = {
        {FsKind::fat, Way::noreplace},
        {FsKind::exfat, Way::noreplace},
        {FsKind::smb, Way::link_unlink},
        {FsKind::other, Way::noreplace},
    };
    for (const auto &[kind, way] : cases)
        EXPECT_EQ(interp::Renamer(rules_for(kind)).way(), way) << static_cast<int>(kind);
    // This disk (ext4, tmpfs, a FUSE mount) is none of the others.
    EXPECT_EQ(fs_kind_here(), FsKind::other);
}

TEST_F(Interp, MalformedLinesAreOneLineErrors)
{
    write("a", "x");
    const std::pair<const char *, const char *> cases[] = {
        {"", "no command"},
        {" \t ", "no command"},
        {"copy a b", "unknown command"},
        {"rename a b", "unknown command"},
        {"ren", "expects a source and a target name"},
        {"ren a", "expects a source and a target name"},
        {"ren a b c", "expects a source and a target name"},
        {"ren a sub/b", "names may not hold a directory"},
        {"ren ../a b", "names may not hold a directory"},
    };
    for (const auto &[line, reason] : cases)
        EXPECT_EQ(run(line), reason) << line;
    EXPECT_EQ(read("a"), "x");
}

// Each way of renaming, forced on this disk: the atomic one and the fallbacks
// that file systems without renameat2's flag or without hard links settle on.
const std::pair<const char *, Way> ways[] = {
    {"noreplace", Way::noreplace},
    {"link_unlink", Way::link_unlink},
    {"check_rename", Way::check_rename},
};

TEST_F(Interp, EveryWayRenamesAndNeverReplaces)
{
    for (const auto &[name, way] : ways) {
        SCOPED_TRACE(name);
        interp::Renamer renamer(way);
        write("a", "x");
        write("b", "y");
        fs::create_directory("dir");
        fs::create_symlink("nowhere", "link");
        for (const char *target : {"b", "dir", "link"})
            EXPECT_EQ(renamer.rename("a", target), Result{Result::taken}) << target;
        EXPECT_EQ(read("a"), "x");
        EXPECT_EQ(read("b"), "y");
        EXPECT_TRUE(fs::is_empty("dir"));
        EXPECT_EQ(fs::read_symlink("link"), "nowhere");

        EXPECT_EQ(renamer.rename("a", "c"), Result{Result::renamed});
        EXPECT_FALSE(fs::exists("a"));
        EXPECT_EQ(read("c"), "x");
        EXPECT_EQ(renamer.rename("a", "d"), Result{Result::missing});
        EXPECT_FALSE(fs::exists("d"));
        // Another run got there first: the target is taken, the old name gone.
        EXPECT_EQ(renamer.rename("a", "c"), Result{Result::already_renamed});
        EXPECT_EQ(read("c"), "x");

        // A source that is a directory moves as a whole; it never takes a hard
        // link, which is its own refusal and settles nothing for later files.
        write("dir/inside", "z");
        const Way settled = renamer.way();
        EXPECT_EQ(renamer.rename("dir", "moved"), Result{Result::renamed});
        EXPECT_EQ(read("moved/inside"), "z");
        EXPECT_EQ(renamer.way(), settled);
        for (const auto &entry : fs::directory_iterator("."))
            fs::remove_all(entry.path());
    }
}

// A run killed between link and unlink leaves the file under both names: the
// ways that can leave it finish it, and nothing else counts as the same file.
TEST_F(Interp, BothNamesOfOneFileAreFinished)
{
    for (const auto &[name, way] : ways) {
        SCOPED_TRACE(name);
        interp::Renamer renamer(way);
        write("1.in.txt", "bytes");
        fs::create_hard_link("1.in.txt", ".1.in");
        EXPECT_EQ(renamer.rename("1.in.txt", ".1.in"), Result{Result::renamed});
        EXPECT_FALSE(fs::exists("1.in.txt"));
        EXPECT_EQ(read(".1.in"), "bytes");

        // The same name twice, or a name with its letters' case changed, is
        // never the other half of an interrupted rename.
        write("one", "kept");
        fs::create_hard_link("one", "ONE");
        EXPECT_EQ(renamer.rename("one", "one"), Result{Result::taken});
        EXPECT_EQ(renamer.rename("one", "ONE"), Result{Result::taken});
        EXPECT_EQ(read("one"), "kept");
        EXPECT_EQ(read("ONE"), "kept");
        for (const auto &entry : fs::directory_iterator("."))
            fs::remove_all(entry.path());
    }
}

// Protected hard links refuse a link to a file the caller does not own: that
// file is renamed the weaker way, and the next file still takes a link.
TEST_F(Interp, ProtectedHardLinkRefusesOneFileNotTheWay)
{
    if (std::ifstream("/proc/sys/fs/protected_hardlinks").get() != '1')
        GTEST_SKIP() << "protected hard links are off here";
    constexpr uid_t nobody = 65534;
    write("theirs", "t");
    write("mine", "m");
    ASSERT_EQ(chown("mine", nobody, nobody), 0);
    ASSERT_EQ(chmod(".", 0777), 0);
    fs::permissions("theirs", fs::perms::owner_read | fs::perms::owner_write);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        interp::Renamer renamer(Way::link_unlink);
        const bool ok = setresgid(nobody, nobody, nobody) == 0 && setresuid(nobody, nobody, nobody) == 0 &&
                        linkat(AT_FDCWD, "theirs", AT_FDCWD, "probe", 0) != 0 && errno == EPERM &&
                        renamer.rename("theirs", ".theirs").kind == Result::renamed &&
                        renamer.way() == Way::link_unlink &&
                        renamer.rename("mine", ".mine").kind == Result::renamed;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(".theirs"), "t");
    EXPECT_EQ(read(".mine"), "m");
    EXPECT_FALSE(fs::exists("theirs"));
    EXPECT_FALSE(fs::exists("mine"));
}

TEST_F(Interp, InterpreterFinishesAnInterruptedRenameSilently)
{
    write("1.in.txt", "bytes");
    fs::create_hard_link("1.in.txt", ".1.in");
    EXPECT_EQ(run("ren 1.in.txt .1.in"), "");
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
    EXPECT_EQ(interp::Renamer(Way::link_unlink).rename("1.in.txt", ".1.in"),
              (Result{Result::old_name_kept, EPERM}));
    // A later run meets both names and still cannot remove the old one.
    EXPECT_EQ(interp::Renamer(Way::noreplace).rename("1.in.txt", ".1.in"),
              (Result{Result::old_name_kept, EPERM}));
    ASSERT_TRUE(set_append_only(false));
    EXPECT_EQ(read("1.in.txt"), "bytes");
    EXPECT_EQ(read(".1.in"), "bytes");
}

} // namespace
