// The error log's record format and flushing, and the allocation check: a good pointer passes
// silently, a null one ends the process with a failure status after its flushed record. A mesh
// whose arrays there is no memory for, or whose file there is no room to map, is refused on
// standard output instead, and nothing is logged.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "assets/errorLog.h"
#include "mesh/objFile.h"
#include "tests/support/files.h"

namespace {

// The log is opened on ./logs/... relative to wherever the tests run; point it at a file of ours.
void redirectLog(const std::string& path) {
    errorLog.close();
    errorLog.clear();
    errorLog.open(path, std::ios::out | std::ios::trunc);
    ASSERT_TRUE(errorLog.is_open());
}

// Runs `body` in a child process; its exit status, or -1 when it did not exit normally.
template <typename Body>
int exitStatusOf(Body body) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(77);  // body returned: the check let a null pointer through
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool underAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

}  // namespace

TEST(ErrorLog, RecordsAreOneFlushedLineEach) {
    TempDir dir;
    redirectLog(dir.file("log.txt"));
    logError("Texture File Not Found : ", "./data/cube.tga");
    // Read back while the stream is still open: the record must already be in the file.
    EXPECT_EQ(readFile(dir.file("log.txt")), "Error Message : Texture File Not Found :  ./data/cube.tga\n");
    logError("Texture File Corrupt : ", nullptr);
    logError("", "");
    EXPECT_EQ(readFile(dir.file("log.txt")),
              "Error Message : Texture File Not Found :  ./data/cube.tga\n"
              "Error Message : Texture File Corrupt : \n"
              "Error Message :  \n");
}

TEST(ErrorLog, GoodPointerPassesAndWritesNothing) {
    TempDir dir;
    redirectLog(dir.file("log.txt"));
    int value = 0;
    EXPECT_TRUE(checkPointer(&value, 1));
    EXPECT_EQ(readFile(dir.file("log.txt")), "");
}

TEST(ErrorLog, NullPointerEndsTheProcessWithAFailureAfterItsRecord) {
    TempDir dir;
    const std::string log = dir.file("log.txt");
    const int status = exitStatusOf([&] {
        redirectLog(log);
        checkPointer(nullptr, 1);
    });
    EXPECT_EQ(status, EXIT_FAILURE);
    EXPECT_EQ(readFile(log), "Error Message : **** Fatal Memory Allocation Failure\n");
}

TEST(ErrorLog, ArraysThereIsNoMemoryForRefuseTheMeshAndTheProgramGoesOn) {
    // The address sanitizer reserves terabytes of address space and reports a failed allocation
    // itself, so the address-space limit below means nothing there.
    if (underAddressSanitizer()) GTEST_SKIP() << "needs a build without the address sanitizer";
    TempDir dir;
    // 400000 faces: an 8 MB file whose face array needs 35 MB.
    std::string text = "v 0 0 0\nvt 0 0\nvn 0 0 1\n";
    text.reserve(text.size() + 400000 * 20);
    for (int i = 0; i < 400000; ++i) text += "f 1/1/1 1/1/1 1/1/1\n";
    writeFile(dir.file("big.obj"), text);
    const std::string log = dir.file("log.txt");
    const std::string out = dir.file("stdout.txt");
    const int status = exitStatusOf([&] {
        redirectLog(log);
        if (std::freopen(out.c_str(), "w", stdout) == nullptr) _exit(73);
        // Room for what is mapped now plus the file's bytes and a little, not for the faces.
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                             text.size() + (16u << 20);
        const rlimit addressSpace{limit, limit};
        if (pages == 0 || setrlimit(RLIMIT_AS, &addressSpace) != 0) _exit(76);
        objFile mesh;
        const bool loaded = mesh.load(dir.file("big.obj").c_str());
        std::fflush(stdout);
        if (loaded) _exit(75);  // loaded after all: the limit was too generous
        _exit(mesh.faceCount == 0 && mesh.faces == nullptr ? 0 : 74);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(log), "");
    EXPECT_EQ(readFile(out),
              "Error : " + dir.file("big.obj") + " line 400003: not enough memory for its records (36 MB)\n");
}

TEST(ErrorLog, AFileThereIsNoRoomToMapIsReadInsteadOrRefusedForMemory) {
    if (underAddressSanitizer()) GTEST_SKIP() << "needs a build without the address sanitizer";
    TempDir dir;
    // A gigabyte, nothing written but its last byte (so all of it must be mapped), under an
    // address-space limit far below it: neither mapping it nor reading it into memory fits.
    const std::string path = dir.file("huge.obj");
    writeFile(path, "");
    ASSERT_EQ(truncate(path.c_str(), (off_t{1} << 30) - 1), 0);
    if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
        std::fputc('\n', file);
        std::fclose(file);
    }
    const std::string out = dir.file("stdout.txt");
    const int status = exitStatusOf([&] {
        if (std::freopen(out.c_str(), "w", stdout) == nullptr) _exit(73);
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
        const rlimit addressSpace{limit, limit};
        if (pages == 0 || setrlimit(RLIMIT_AS, &addressSpace) != 0) _exit(76);
        objFile mesh;
        const bool loaded = mesh.load(path.c_str());
        std::fflush(stdout);
        _exit(loaded ? 75 : 0);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(out), "Error : " + path + " line 1: not enough memory for its text (1074 MB)\n");
}
