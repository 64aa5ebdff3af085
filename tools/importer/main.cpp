// lumivane-import: reads one model file through the model library for the asset tool and the lab,
// locked down (tools/importer/sandbox.h), and answers on file descriptor 3 in the form of
// tools/importAnswer.h. Started by tools/importChild.cpp only:
//     lumivane-import [--allow-outside-files] MODEL
// Its standard output and error are the parent's to show or hide; its exit status is 0 once an
// answer (a model or a refusal) is written, 2 for a command line it does not understand.

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "tools/importAnswer.h"
#include "tools/importer/sandbox.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVANE_IMPORT_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(LUMIVANE_IMPORT_SANITIZED)
// A crash in the model library is the parent's to report by its signal, as in a plain build: the
// sanitizer's own handlers (whose symbolizer the lockdown would not let run) stay out of the way.
// The runtime looks this reserved name up.
extern "C" const char* __asan_default_options() {  // NOLINT(bugprone-reserved-identifier)
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:symbolize=0";
}
#endif

namespace {

constexpr int kAnswerFd = 3;

// Ends without running destructors of a scene the library may have left half made (and without
// the leak check, whose helper thread the lockdown forbids); what the library printed goes first.
// The pipes are closed before the process ends, so the parent goes on while the kernel takes a
// big scene's memory back.
[[noreturn]] void finish(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    for (int fd : {kAnswerFd, STDOUT_FILENO, STDERR_FILENO}) close(fd);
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
        finish(sendAnswer(kAnswerFd, answer) ? 0 : 1);
    }
    importedModel model;
    if (importModelFileHere(modelPath, allowOutsideFiles, model, error))
        finish(sendModelAnswer(kAnswerFd, model) ? 0 : 1);
    encodeRefusalAnswer(error, answer);
    finish(sendAnswer(kAnswerFd, answer) ? 0 : 1);
}
