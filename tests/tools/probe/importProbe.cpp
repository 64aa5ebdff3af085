// A stand-in for lumivane-import in the tests: started the same way, locked down by the same code,
// then it tries what the model's file name asks for ("socket.obj" opens a socket, and so on)
// instead of reading the model, and answers with what happened.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tools/importAnswer.h"
#include "tools/importer/sandbox.h"

namespace {

void answer(const std::string& bytes) {
    sendAnswer(3, bytes);
    _exit(0);
}

void refuse(const std::string& line) {
    std::string bytes;
    encodeRefusalAnswer(line, bytes);
    answer(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string model = argv[argc - 1];
    const bool allowOutside = argc > 2 && std::string(argv[1]) == "--allow-outside-files";
    std::string error;
    lockdownResult lockdown;
    if (!lockDownImport(model, allowOutside, 3, lockdown, error)) refuse("lockdown failed: " + error);
    const std::string name = model.substr(model.find_last_of('/') + 1);
    const std::string mode = name.substr(0, name.find('.'));
    if (mode == "socket") {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        refuse("socket opened: " + std::to_string(fd));
    } else if (mode == "exec") {
        char* const args[] = {const_cast<char*>("/bin/true"), nullptr};
        execv("/bin/true", args);
        refuse(std::string("exec failed: ") + std::strerror(errno));
    } else if (mode == "write") {
        const int fd = open((model + ".written").c_str(), O_WRONLY | O_CREAT, 0644);
        refuse("file opened for writing: " + std::to_string(fd));
    } else if (mode == "read-outside") {
        // Past the path check, straight to the kernel: Landlock alone must say no.
        const int fd = open("/etc/passwd", O_RDONLY);
        if (lockdown.landlockVersion == 0) refuse("no Landlock on this kernel");
        refuse(fd < 0 ? std::string("blocked: ") + std::strerror(errno) : "read /etc/passwd");
    } else if (mode == "spin") {
        for (volatile unsigned long i = 0;; i = i + 1) {
        }
    } else if (mode == "garbage") {
        const char bytes[] = "LVIA\x01\x00\x00\x00\x01 not a model at all";
        answer(std::string(bytes, sizeof bytes - 1));
    }
    refuse("unknown probe mode " + mode);
}
