// Shared by the whole-process benchmarks: one run of a program of the
// build to its end, its time and peak memory.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/rows.h"

extern char** environ;

namespace benchrows {

struct ProcessRun {
    double ms = 0;
    long peakKb = 0;
};

// Runs argv with the environment's variables (but PC98_* and DISPLAY) and
// env added, in dir (unless null), its input and output /dev/null; the
// exit code must be the one given, else the benchmark ends.
inline ProcessRun runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                             const char* dir, int exitCode) {
    std::vector<char*> args, vars;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> all(env);
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("PC98_", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0) all.push_back(entry);
    }
    for (auto& e : all) vars.push_back(e.data());
    vars.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (dir != nullptr) posix_spawn_file_actions_addchdir_np(&actions, dir);
    ProcessRun run;
    const double start = nowMs();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), vars.data()) != 0) std::abort();
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) std::abort();
    run.ms = nowMs() - start;
    run.peakKb = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != exitCode) {
        std::fprintf(stderr, "benchmark: %s ended with status %d\n", args[0], status);
        std::exit(1);
    }
    return run;
}

// The same, its time in ms.
inline double runMs(const std::vector<std::string>& argv, const std::vector<std::string>& env, const char* dir,
                    int exitCode) {
    return runProcess(argv, env, dir, exitCode).ms;
}

}  // namespace benchrows
