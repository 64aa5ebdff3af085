// lumivane-import: reads one model file through the model library for the asset tool and the lab,
// locked down (tools/importer/sandbox.h), and answers on file descriptor 3 in the form of
// tools/importAnswer.h. Started by tools/importChild.cpp only:
//     lumivane-import [--allow-outside-files] MODEL
// Its standard output and error are the parent's to show or hide; its exit status is 0 once an
// answer (a model or a refusal) is written, 2 for a command line it does not understand.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include "tools/importAnswer.h"
#include "tools/importer/sandbox.h"

namespace {

constexpr int kAnswerFd = 3;

bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// Ends without running destructors of a scene the library may have left half made (and without
// the leak check, whose helper thread the lockdown forbids); what the library printed goes first.
[[noreturn]] void finish(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    bool allowOutsideFiles = false;
    std::string modelPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--allow-outside-files")
            allowOutsideFiles = true;
        else if (modelPath.empty() && !a.empty() && a[0] != '-')
            modelPath = a;
        else
            modelPath.clear(), i = argc;
    }
    if (modelPath.empty()) {
        std::fputs("usage: lumivane-import [--allow-outside-files] MODEL (answers on descriptor 3)\n",
                   stderr);
        return 2;
    }
    // No descriptor but the three standard ones and the answer is kept from the parent.
    close_range(kAnswerFd + 1, ~0u, 0);

    std::string answer, error;
    lockdownResult lockdown;
    if (!lockDownImport(modelPath, allowOutsideFiles, kAnswerFd, lockdown, error)) {
        encodeRefusalAnswer(modelPath + ": cannot lock the model library down to read it (" + error + ")",
                            answer);
        finish(writeAll(kAnswerFd, answer) ? 0 : 1);
    }
    importedModel model;
    if (importModelFileHere(modelPath, allowOutsideFiles, model, error))
        encodeModelAnswer(model, answer);
    else
        encodeRefusalAnswer(error, answer);
    finish(writeAll(kAnswerFd, answer) ? 0 : 1);
}
