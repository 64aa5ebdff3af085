// fileWatch on real files: the ways programs save, the quiet time, and which name counts for
// which key. The clock is the test's own, so no test waits for the quiet time to pass.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lab/fileWatch.h"
#include "tests/support/files.h"

namespace {

constexpr double kQuiet = 0.2;
using Keys = std::vector<int>;

void saveInPlace(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(text.c_str(), file);
    ASSERT_EQ(std::fclose(file), 0);
}

void saveByRename(const std::string& path, const std::string& text) {
    writeFile(path + ".part", text);
    ASSERT_EQ(std::rename((path + ".part").c_str(), path.c_str()), 0);
}

}  // namespace

TEST(FileWatch, EachWayOfSavingIsReportedOnceWhenTheFileHasBeenQuiet) {
    struct SaveCase {
        const char* name;
        void (*save)(const std::string&, const std::string&);
    };
    const SaveCase cases[] = {
        {"written in place", saveInPlace},
        {"a new copy renamed over it", saveByRename},
        {"appended to",
         [](const std::string& path, const std::string& text) {
             FILE* file = std::fopen(path.c_str(), "a");
             ASSERT_NE(file, nullptr);
             std::fputs(text.c_str(), file);
             ASSERT_EQ(std::fclose(file), 0);
         }},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("model.obj"), "v 0 0 0\n");
        fileWatch watch;
        ASSERT_TRUE(watch.watch(7, dir.file("model.obj")));
        EXPECT_EQ(watch.changed(10.0, kQuiet), Keys{}) << "nothing was saved yet";

        c.save(dir.file("model.obj"), "v 1 0 0\n");
        EXPECT_EQ(watch.changed(10.0, kQuiet), Keys{}) << "just saved: not yet quiet";
        EXPECT_EQ(watch.changed(10.1, kQuiet), Keys{});
        EXPECT_EQ(watch.changed(10.25, kQuiet), Keys{7});
        EXPECT_EQ(watch.changed(11.0, kQuiet), Keys{}) << "one save is reported once";

        // A save within the quiet time starts it again: a program saving in steps is read once.
        c.save(dir.file("model.obj"), "v 2 0 0\n");
        EXPECT_EQ(watch.changed(12.0, kQuiet), Keys{});
        c.save(dir.file("model.obj"), "v 3 0 0\n");
        EXPECT_EQ(watch.changed(12.15, kQuiet), Keys{});
        EXPECT_EQ(watch.changed(12.3, kQuiet), Keys{}) << "the second save was 0.15 s ago";
        EXPECT_EQ(watch.changed(12.4, kQuiet), Keys{7});
    }
}

TEST(FileWatch, OnlyTheWatchedNamesCountEachForItsOwnKey) {
    TempDir dir, other;
    writeFile(dir.file("a.obj"), "");
    writeFile(dir.file("b.obj"), "");
    fileWatch watch;
    ASSERT_TRUE(watch.watch(0, dir.file("a.obj")));
    ASSERT_TRUE(watch.watch(2, dir.file("b.obj")));

    saveInPlace(dir.file("c.obj"), "another file in the folder");
    saveInPlace(dir.file("b.obj.swp"), "an editor's own file");
    EXPECT_EQ(watch.changed(0.0, kQuiet), Keys{});
    EXPECT_EQ(watch.changed(1.0, kQuiet), Keys{});

    saveInPlace(dir.file("b.obj"), "x");
    watch.changed(2.0, kQuiet);
    EXPECT_EQ(watch.changed(3.0, kQuiet), Keys{2});

    // Forgetting one file of a folder keeps the other watched.
    watch.forget(2);
    saveInPlace(dir.file("b.obj"), "y");
    saveInPlace(dir.file("a.obj"), "y");
    watch.changed(4.0, kQuiet);
    EXPECT_EQ(watch.changed(5.0, kQuiet), Keys{0});

    // A key watched again follows its new file only.
    writeFile(other.file("a.obj"), "");
    ASSERT_TRUE(watch.watch(0, other.file("a.obj")));
    saveInPlace(dir.file("a.obj"), "z");
    watch.changed(6.0, kQuiet);
    EXPECT_EQ(watch.changed(7.0, kQuiet), Keys{});
    saveInPlace(other.file("a.obj"), "z");
    watch.changed(8.0, kQuiet);
    EXPECT_EQ(watch.changed(9.0, kQuiet), Keys{0});

    // The same file watched again, as a model read anew is, keeps a save not reported yet.
    saveInPlace(other.file("a.obj"), "w");
    watch.changed(10.0, kQuiet);
    ASSERT_TRUE(watch.watch(0, other.file("a.obj")));
    EXPECT_EQ(watch.changed(11.0, kQuiet), Keys{0});

    EXPECT_FALSE(watch.watch(3, dir.file("no such folder/a.obj")));
}
