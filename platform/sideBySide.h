#pragma once
// Work cut into parts that several threads take in turn: what a big load does (the passes of the
// OBJ reader, the face planes of a mesh). Small work stays on the calling thread.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

// How many threads share work on `bytes` bytes: one for every 4 MB, as many as this process may
// run at once (its CPU affinity), at most 8; 1 below 8 MB.
unsigned threadsFor(std::size_t bytes);

// Runs work(0) to work(n - 1) on `threads` threads, the caller's among them, each taking the next
// i as it finishes one. A thread the system will not give (or there is no memory to start) is done
// without; what a work throws is thrown again here, as if it had all run on one thread.
template <typename Work>
void runSideBySide(std::size_t n, unsigned threads, const Work& work) {
    std::vector<std::exception_ptr> thrown(n);
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (std::size_t i; (i = next++) < n;) {
            try {
                work(i);
            } catch (...) {
                thrown[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < std::min<std::size_t>(threads, n); ++t) {
        try {
            helpers.emplace_back(take);
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    take();
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& exception : thrown)
        if (exception) std::rethrow_exception(exception);
}
