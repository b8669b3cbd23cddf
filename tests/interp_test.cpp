#include "interp/interp.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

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
        fs::current_path(old_);
        fs::remove_all(dir_);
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

TEST_F(Interp, LinkFallbackRenamesAndNeverReplaces)
{
    write("a", "x");
    write("b", "y");
    EXPECT_EQ(interp::link_then_unlink("a", "b"), EEXIST);
    EXPECT_EQ(read("a"), "x");
    EXPECT_EQ(read("b"), "y");
    EXPECT_EQ(interp::link_then_unlink("a", "c"), 0);
    EXPECT_FALSE(fs::exists("a"));
    EXPECT_EQ(read("c"), "x");
    EXPECT_EQ(interp::link_then_unlink("a", "d"), ENOENT);
}

} // namespace
