// A working directory of its own for the model tests, and standard output
// caught into a text.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/runtime/runtime.h"
#include "tests/support/support.h"

// GoogleTest builds a new fixture for each test, so each gets its own dir_. The working directory
// belongs to the whole process, so these tests cannot share it across threads.
class ModelFiles : public testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous_ = cwd;
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    // Runs before dir_ is destroyed, so the process has already left the directory by then.
    void TearDown() override { ASSERT_EQ(chdir(previous_.c_str()), 0); }

    void write(const std::string& name, const std::string& bytes) { testsupport::writeFile(dir_.file(name), bytes); }
    std::string read(const std::string& name) { return testsupport::readFile(dir_.file(name)); }
    std::string path(const std::string& name) { return dir_.file(name); }

    // What run writes to standard output.
    std::string captureStdout(const std::function<void()>& run) {
        // Text buffered earlier, by the runtime or by stdio, must leave before descriptor 1 is
        // redirected; otherwise it would land in the captured file.
        stdoutFlush();
        std::fflush(stdout);
        std::string file = dir_.file(".stdout");
        int saved = dup(1);
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        close(fd);
        run();
        stdoutFlush();
        dup2(saved, 1);
        close(saved);
        return testsupport::readFile(file);
    }

    testsupport::TempDir dir_;
    std::string previous_;
};
