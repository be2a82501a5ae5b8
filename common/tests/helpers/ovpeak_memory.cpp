// Runs a program and prints its exit code and the most memory it held, as the kernel counts
// them when it is reaped: "<exit code> <peak bytes>" (exit code -1 when a signal ended it).
// A process of its own, and a small one: a program started from a large process (a test)
// would be charged that process's memory as its peak.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ovpeak_memory PROGRAM [ARGUMENTS]\n");
        return 2;
    }
    const pid_t child = ::fork();
    if (child < 0) return 2;
    if (child == 0) {
        ::execv(argv[1], argv + 1);
        ::_exit(127);
    }
    int status = 0;
    rusage usage = {};
    if (::wait4(child, &status, 0, &usage) != child) return 2;
    std::printf("%d %lld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                static_cast<long long>(usage.ru_maxrss) * 1024);  // the kernel counts in kilobytes
    return 0;
}
