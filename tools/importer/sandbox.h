#pragma once
// The import child's lockdown, applied once its libraries are loaded and before the model is
// opened. After it the process may read files (only beneath the model's folder, where the kernel
// offers Landlock), map memory, write to its answer pipe and its captured output, and end; any
// other system call (a socket, an exec, a file opened for writing, ptrace) kills it at once.
//
//   address space 4 GiB   a damaged file's counts fail an allocation instead of taking the machine
//   no core file, no file writes (RLIMIT_FSIZE 0)
//   no new privileges     a set-user-ID program could not be gained through it anyway
//   Landlock              reads beneath the model's folder, and the model itself; nothing written,
//                         made or run anywhere (with outside files allowed: reads anywhere)
//   seccomp               the system calls reading needs, each checked where its arguments matter

#include <string>

struct lockdownResult {
    int landlockVersion = 0;  // 0: the kernel has no Landlock, the path check alone holds reads in
};

// False with `error` when a step the kernel offers fails: the child then reads nothing.
bool lockDownImport(const std::string& modelPath, bool allowOutsideFiles, int answerFd,
                    lockdownResult& result, std::string& error);
