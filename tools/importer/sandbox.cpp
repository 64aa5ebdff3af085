#include "tools/importer/sandbox.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "tools/importFiles.h"

namespace {

bool failWith(std::string& error, const std::string& what) {
    error = what + ": " + std::strerror(errno);
    return false;
}

// Under AddressSanitizer the address-space cap is left out (its shadow memory needs far more
// address space than it uses), and the filter lets its runtime do what it must.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

bool limitResources(std::string& error) {
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_CORE, &none) != 0) return failWith(error, "no core file");
    if (setrlimit(RLIMIT_FSIZE, &none) != 0) return failWith(error, "no file writes");
    if (!kSanitized) {
        constexpr rlim_t kCap = rlim_t{4} << 30;
        rlimit limit{};
        if (getrlimit(RLIMIT_AS, &limit) != 0) return failWith(error, "address space");
        if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kCap) {
            limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kCap : std::min<rlim_t>(kCap, limit.rlim_max);
            if (setrlimit(RLIMIT_AS, &limit) != 0) return failWith(error, "address space");
        }
    }
    return true;
}

// Landlock's own structures and rights, as the kernel's ABI fixes them (the build machine's
// headers may be older than the kernel the program runs on).
struct rulesetAttr {
    std::uint64_t handledAccessFs;
};
struct pathBeneathAttr {
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
} __attribute__((packed));
constexpr std::uint32_t kRulesetVersion = 1u << 0;
constexpr int kRulePathBeneath = 1;
constexpr std::uint64_t kReadFile = 1ull << 2, kReadDir = 1ull << 3;

// Every file-system right the kernel's Landlock knows of is handled, so all but the reads granted
// below are denied: writing, truncating, making, removing, linking elsewhere, running, device ioctls.
std::uint64_t handledRights(int version) {
    std::uint64_t rights = (1ull << 13) - 1;  // 1: execute to make symbolic links
    if (version >= 2) rights |= 1ull << 13;   // refer: linking or renaming across folders
    if (version >= 3) rights |= 1ull << 14;   // truncate
    if (version >= 5) rights |= 1ull << 15;   // ioctl on devices
    return rights;
}

struct fdGuard {
    int fd;
    ~fdGuard() {
        if (fd >= 0) close(fd);
    }
};

bool addReadRule(int ruleset, const std::string& path, std::uint64_t rights, std::string& error) {
    const fdGuard at{open(path.c_str(), O_PATH | O_CLOEXEC)};
    if (at.fd < 0) return failWith(error, "Landlock: " + path);
    const pathBeneathAttr rule{rights, at.fd};
    if (syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0) != 0)
        return failWith(error, "Landlock rule");
    return true;
}

bool restrictReads(const std::string& modelPath, bool allowOutsideFiles, lockdownResult& result,
                   std::string& error) {
    const long version = syscall(SYS_landlock_create_ruleset, nullptr, 0, kRulesetVersion);
    if (version <= 0) return true;  // not offered by this kernel (or disabled): the path check holds alone
    const rulesetAttr attr{handledRights(static_cast<int>(version))};
    const fdGuard ruleset{static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0))};
    if (ruleset.fd < 0) return failWith(error, "Landlock ruleset");
    if (allowOutsideFiles) {
        if (!addReadRule(ruleset.fd, "/", kReadFile | kReadDir, error)) return false;
    } else {
        const std::string folder = modelFolderOf(modelPath);
        if (folder.empty()) return failWith(error, "Landlock: the model's folder");
        if (!addReadRule(ruleset.fd, folder, kReadFile | kReadDir, error)) return false;
        if (!addReadRule(ruleset.fd, modelPath, kReadFile, error)) return false;  // a link to elsewhere
    }
    if (syscall(SYS_landlock_restrict_self, ruleset.fd, 0) != 0) return failWith(error, "Landlock");
    result.landlockVersion = static_cast<int>(version);
    return true;
}

struct filterGuard {
    scmp_filter_ctx ctx;
    ~filterGuard() { seccomp_release(ctx); }
};

// What reading a model needs once everything is loaded. Anything else ends the process (SIGSYS).
bool filterSystemCalls(int answerFd, std::string& error) {
    const filterGuard filter{seccomp_init(SCMP_ACT_KILL_PROCESS)};
    if (filter.ctx == nullptr) {
        error = "seccomp: no filter";
        return false;
    }
    scmp_filter_ctx ctx = filter.ctx;
    int failed = 0;
    auto allow = [&](int call) { failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0); };
    // Allowed when argument `arg`, masked by `mask`, equals `value`.
    auto allowWhen = [&](int call, unsigned arg, scmp_datum_t mask, scmp_datum_t value) {
        const scmp_arg_cmp compare{arg, SCMP_CMP_MASKED_EQ, mask, value};
        failed |= seccomp_rule_add_array(ctx, SCMP_ACT_ALLOW, call, 1, &compare);
    };
    for (int call : {SCMP_SYS(read),          SCMP_SYS(readv),
                     SCMP_SYS(pread64),       SCMP_SYS(preadv),
                     SCMP_SYS(lseek),         SCMP_SYS(close),
                     SCMP_SYS(fstat),         SCMP_SYS(newfstatat),
                     SCMP_SYS(stat),          SCMP_SYS(lstat),
                     SCMP_SYS(statx),         SCMP_SYS(getdents64),
                     SCMP_SYS(readlink),      SCMP_SYS(readlinkat),
                     SCMP_SYS(getcwd),        SCMP_SYS(access),
                     SCMP_SYS(faccessat),     SCMP_SYS(faccessat2),
                     SCMP_SYS(fcntl),         SCMP_SYS(munmap),
                     SCMP_SYS(mremap),        SCMP_SYS(brk),
                     SCMP_SYS(madvise),       SCMP_SYS(futex),
                     SCMP_SYS(exit),          SCMP_SYS(exit_group),
                     SCMP_SYS(rt_sigreturn),  SCMP_SYS(rt_sigprocmask),
                     SCMP_SYS(rt_sigaction),  SCMP_SYS(sigaltstack),
                     SCMP_SYS(getpid),        SCMP_SYS(gettid),
                     SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday),
                     SCMP_SYS(getrandom),     SCMP_SYS(sched_getaffinity),
                     SCMP_SYS(sched_yield)})
        allow(call);
    // Opening for reading only: no write access, no creating, truncating or appending.
    const scmp_datum_t writeBits =
        O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | (O_TMPFILE & ~O_DIRECTORY);
    allowWhen(SCMP_SYS(openat), 2, writeBits, 0);
    allowWhen(SCMP_SYS(open), 1, writeBits, 0);
    // Memory, never executable: no code can be brought in.
    allowWhen(SCMP_SYS(mmap), 2, PROT_EXEC, 0);
    allowWhen(SCMP_SYS(mprotect), 2, PROT_EXEC, 0);
    if (kSanitized) {
        // AddressSanitizer's runtime probes memory by writing it to a pipe of its own.
        allow(SCMP_SYS(pipe2));
        allow(SCMP_SYS(pipe));
        allow(SCMP_SYS(write));
    } else {
        // Writes to the answer pipe and the captured output only.
        for (int fd : {answerFd, STDOUT_FILENO, STDERR_FILENO}) {
            allowWhen(SCMP_SYS(write), 0, ~scmp_datum_t{0}, static_cast<scmp_datum_t>(fd));
            allowWhen(SCMP_SYS(writev), 0, ~scmp_datum_t{0}, static_cast<scmp_datum_t>(fd));
        }
    }
    // abort() signals this process itself (so a failed assertion still reads as signal 6).
    allowWhen(SCMP_SYS(tgkill), 0, ~scmp_datum_t{0}, static_cast<scmp_datum_t>(getpid()));
    if (failed != 0) {
        error = "seccomp: a rule was refused";
        return false;
    }
    if (seccomp_load(ctx) != 0) {
        error = "seccomp: the filter was refused";
        return false;
    }
    return true;
}

}  // namespace

bool lockDownImport(const std::string& modelPath, bool allowOutsideFiles, int answerFd,
                    lockdownResult& result, std::string& error) {
    result = lockdownResult{};
    if (!limitResources(error)) return false;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return failWith(error, "no new privileges");
    if (!restrictReads(modelPath, allowOutsideFiles, result, error)) return false;
    return filterSystemCalls(answerFd, error);
}
