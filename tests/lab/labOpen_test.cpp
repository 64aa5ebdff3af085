// Models opened while the real lab runs, under a private X server: a loaded model's file saved
// again (in place, or as a new copy renamed over it) is read again, and one typed into the panel
// is opened. Either way the picture is pixel for pixel the one the lab draws when given that file
// on its command line, and a file that is refused leaves the picture as it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/lab/labPicture.h"
#include "tests/support/demoRun.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/x11.h"
#include "tests/support/xvfb.h"

namespace {

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

bool anythingDrawn(const RgbImage& image) {
    for (const std::uint8_t value : image.rgb)
        if (value != 0) return true;
    return false;
}

// The lab on a private X server. Still, it is paused, so that a picture can be compared, with its
// panel hidden until a key shows it; otherwise it moves, its panel shown.
class RunningLab {
public:
    RunningLab(const DemoSandbox& sandbox, const std::vector<std::string>& args, bool still = true) {
        if (!xvfb_.ok()) return;
        x_ = std::make_unique<XConnection>(xvfb_.display());
        std::vector<std::string> argv = {labBinary()};
        if (still) argv.insert(argv.end(), {"--paused", "--hide-panel"});
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = keepGlDriverLoaded();
        env.push_back("DISPLAY=" + xvfb_.display());
        lab_ = std::make_unique<ChildProcess>(argv, sandbox.path(), env, outputs_.file("out"),
                                              outputs_.file("err"));
        window_ = x_->waitForWindow("Lumivane lab", 60.0);
        // The very first frame is drawn before culling is on, so a few edge pixels differ from every
        // later one: no key is pressed before it is on screen.
        for (int tries = 0; window_ != 0 && tries < 600 && !anythingDrawn(grab()); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    bool ok() const { return window_ != 0; }
    std::string out() const { return readFile(outputs_.file("out")); }
    std::string err() const { return readFile(outputs_.file("err")); }
    RgbImage grab() const { return x_->grab(window_); }
    ChildProcess& process() { return *lab_; }

    bool keys(const std::string& names) {
        return xdotool(xvfb_.display(), "windowfocus --sync " + std::to_string(window_) + " key " + names);
    }
    bool type(const std::string& text) {
        return xdotool(xvfb_.display(), "windowfocus --sync " + std::to_string(window_) + " type " + text);
    }
    // Held as long as a slow frame takes (the sanitizers', on a loaded machine): the panel sees a
    // key only if a frame is drawn while it is down.
    bool enter() {
        return xdotool(xvfb_.display(), "windowfocus --sync " + std::to_string(window_) +
                                            " keydown Return sleep 1 keyup Return");
    }
    // O, the path typed once the open tab has had time to show, and Enter.
    bool openTyped(const std::string& path) {
        if (!keys("o")) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return type(path) && enter();
    }

    // The picture on screen, as P saves it (a frame drawn for the key), read once the lab says it
    // is saved, however slow it is.
    LabPicture shot(const DemoSandbox& sandbox) {
        const std::size_t before = occurrences(out(), "saved ");
        if (!keys("p") || !printed("saved ", "out", before + 1)) return {};
        const std::string text = out();
        const std::size_t name = text.rfind("saved ") + 6;
        return readPicture(sandbox.file(text.substr(name, text.find('\n', name) - name)));
    }
    // True once what the lab printed on `stream` ("out" or "err") holds `text` `times` times, within a
    // minute.
    bool printed(const std::string& text, const char* stream, std::size_t times = 1) {
        for (int tries = 0; tries < 600; ++tries) {
            if (occurrences(readFile(outputs_.file(stream)), text) >= times) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    PrivateXvfb xvfb_{1920, 1080};  // room for the window with the panel's strip beside the scene
    TempDir outputs_;
    std::unique_ptr<XConnection> x_;
    std::unique_ptr<ChildProcess> lab_;
    Window window_ = 0;
};

// The picture the lab draws, paused, when it is given `args` at start.
LabPicture startedWith(const DemoSandbox& sandbox, const std::vector<std::string>& args) {
    RunningLab lab(sandbox, args);
    if (!lab.ok()) return {};
    return lab.shot(sandbox);
}

// A file saved in place: opened, cut to nothing, written and closed, as most programs save.
void saveInPlace(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    ASSERT_EQ(std::fclose(file), 0);
}

// A new copy written beside it and renamed over it, as careful editors save.
void saveByRename(const std::string& path, const std::string& text) {
    writeFile(path + ".part", text);
    ASSERT_EQ(std::rename((path + ".part").c_str(), path.c_str()), 0);
}

const char* const kBox =
    "v -2 -2 -2\nv 2 -2 -2\nv 2 2 -2\nv -2 2 -2\nv -2 -2 2\nv 2 -2 2\nv 2 2 2\nv -2 2 2\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
const char* const kTetrahedron = "v 0 0 0\nv 2 0 0\nv 0 2 0\nv 0 0 2\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
const char* const kBroken = "v 0 0 0\nv 1 0 0\nf 1 2 9\n";

}  // namespace

// For each place a model goes, the file it came from saved anew, by rename and then in place:
// each save is read once, through the same convert and placement as at start, and a save that is
// refused keeps the model drawn before it.
TEST(LabOpen, ASavedModelIsReadAgainAsAtStartAndARefusedSaveKeepsTheModelBeforeIt) {
    struct SlotCase {
        const char* option;
        const char* reloaded;  // the line, after the file's name
        const char* stays;     // the end of the refusal's line
        std::string first, second;
    };
    const SlotCase cases[] = {
        {"--cube", ": reloaded as the cubes, ", "; the cubes last read from model.obj stay\n", kBox,
         kTetrahedron},
        {"--floor", ": reloaded as the floor, ", "; the floor last read from model.obj stays\n",
         "v -30 0 -30\nv 30 0 -30\nv 30 0 30\nv -30 0 30\nf 1 2 3 4\n",
         "v -30 0 -10\nv 30 0 -10\nv 30 0 10\nv -30 0 10\nf 1 2 3 4\n"},  // laid out as long, a third as wide
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.option);
        DemoSandbox sandbox;
        writeFile(sandbox.file("second.obj"), c.second);
        const LabPicture expected = startedWith(sandbox, {c.option, "second.obj"});
        ASSERT_TRUE(expected.ok());

        writeFile(sandbox.file("model.obj"), c.first);
        RunningLab lab(sandbox, {c.option, "model.obj"});
        ASSERT_TRUE(lab.ok()) << lab.err();
        const LabPicture first = lab.shot(sandbox);
        ASSERT_TRUE(first.ok());
        ASSERT_GT(differingPixels(first, expected), 200) << "the two models should draw differently";

        saveByRename(sandbox.file("model.obj"), c.second);
        ASSERT_TRUE(lab.printed(std::string("model.obj") + c.reloaded, "out")) << lab.out();
        EXPECT_EQ(differingPixels(lab.shot(sandbox), expected), 0)
            << "the model read again is not drawn as at start";

        saveInPlace(sandbox.file("model.obj"), c.first);
        ASSERT_TRUE(lab.printed(std::string("model.obj") + c.reloaded, "out", 2)) << lab.out();
        EXPECT_EQ(differingPixels(lab.shot(sandbox), first), 0)
            << "the model saved in place is not drawn as before";

        saveInPlace(sandbox.file("model.obj"), kBroken);
        const std::string refusal =
            "lumivane-lab: model.obj:3: face corner 3 refers to vertex 9, but the file has only 2 vertices";
        ASSERT_TRUE(lab.printed(refusal, "err")) << lab.err();
        EXPECT_EQ(lab.err(), refusal + c.stays);
        EXPECT_EQ(differingPixels(lab.shot(sandbox), first), 0) << "a refused save changed the picture";
        EXPECT_EQ(occurrences(lab.out(), std::string("model.obj") + c.reloaded), 2u)
            << "each save should be read once:\n"
            << lab.out();
    }
}

// O gives the panel's path field the keyboard at once; the file typed there and opened with
// Enter is read as --cube reads it, and a refused one leaves the model opened before.
TEST(LabOpen, AModelTypedInThePanelIsOpenedAsTheCommandLineOpensItAndARefusedOneKeepsThePicture) {
    DemoSandbox sandbox;
    writeFile(sandbox.file("tetrahedron.obj"), kTetrahedron);
    writeFile(sandbox.file("broken.obj"), kBroken);
    const LabPicture expected = startedWith(sandbox, {"--cube", "tetrahedron.obj"});
    ASSERT_TRUE(expected.ok());

    RunningLab lab(sandbox, {});
    ASSERT_TRUE(lab.ok()) << lab.err();
    const LabPicture shipped = lab.shot(sandbox);
    ASSERT_TRUE(shipped.ok());
    ASSERT_GT(differingPixels(shipped, expected), 200);

    // Typed straight after O: none of it may reach the lab's own keys (T, E, R, H, O...).
    ASSERT_TRUE(lab.keys("o"));
    ASSERT_TRUE(lab.type("tetrahedron.obj"));
    ASSERT_TRUE(lab.enter());
    ASSERT_TRUE(lab.printed("tetrahedron.obj: opened as the cubes, 4 triangles\n", "out"))
        << lab.out() << lab.err();
    ASSERT_TRUE(lab.keys("h"));  // Enter gave the keyboard back to the lab's keys
    EXPECT_EQ(differingPixels(lab.shot(sandbox), expected), 0)
        << "the model opened from the panel is not drawn as at start";

    // The field still holds the path opened before; O selects it whole, so the typing replaces it.
    ASSERT_TRUE(lab.keys("o"));
    ASSERT_TRUE(lab.type("broken.obj"));
    ASSERT_TRUE(lab.enter());
    ASSERT_TRUE(lab.printed("lumivane-lab: broken.obj:3: ", "err")) << lab.err();
    EXPECT_EQ(
        lab.err(),
        "lumivane-lab: broken.obj:3: face corner 3 refers to vertex 9, but the file has only 2 vertices; "
        "the cubes last read from tetrahedron.obj stay\n");
    ASSERT_TRUE(lab.keys("h"));
    EXPECT_EQ(differingPixels(lab.shot(sandbox), expected), 0) << "a refused model changed the picture";
}

namespace {

// loop.lws: a model the model library never finishes reading.
void writeLoopingModel(const DemoSandbox& sandbox) {
    writeFile(sandbox.file("loop.lws"),
              readFile(std::string(LUMIVANE_SOURCE_DIR) + "/tests/data/damaged/loop.lws"));
}

}  // namespace

// A model whose reading takes seconds (here one the model library never finishes, given up after
// its time limit) is read beside the frames: the scene goes on moving until its refusal comes.
TEST(LabOpen, TheSceneKeepsMovingWhileAModelIsRead) {
    DemoSandbox sandbox;
    writeLoopingModel(sandbox);
    // The panel shown from the start: O then resizes no window while the test reads it back.
    RunningLab lab(sandbox, {"--import-timeout", "6"}, false);
    ASSERT_TRUE(lab.ok()) << lab.err();
    ASSERT_TRUE(lab.openTyped("loop.lws"));
    const std::string refusal = "lumivane-lab: loop.lws: gave up after 6 s of reading";
    // Until the refusal comes, the picture changes every half second (three times is enough).
    int changes = 0;
    RgbImage last = lab.grab();
    for (int tries = 0; tries < 120 && changes < 3; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        RgbImage now = lab.grab();
        if (lab.err().find(refusal) != std::string::npos) break;
        if (now.rgb != last.rgb) ++changes;
        last = std::move(now);
    }
    EXPECT_GE(changes, 3) << "the frames stopped while the model was read";
    ASSERT_TRUE(lab.printed(refusal, "err")) << lab.err();
    EXPECT_EQ(lab.err(), refusal + " (--import-timeout SECS allows more); the shipped cubes stay\n");
}

// Quitting while a model is read stops its reading: the lab ends at once, not when the model
// library's time is up.
TEST(LabOpen, QuittingWhileAModelIsReadStopsTheReading) {
    DemoSandbox sandbox;
    writeLoopingModel(sandbox);
    RunningLab lab(sandbox, {"--import-timeout", "120"}, false);
    ASSERT_TRUE(lab.ok()) << lab.err();
    ASSERT_TRUE(lab.openTyped("loop.lws"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(lab.keys("Escape"));
    ASSERT_TRUE(lab.process().waitFor(30.0)) << "Esc waited for the model being read";
    EXPECT_EQ(lab.process().exitCode(), 0) << lab.err();
    EXPECT_EQ(lab.err(), "") << "a stopped reading is no refusal to tell";
}
