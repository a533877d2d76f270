// The fixture of tests that read a picture from a file: a headless machine
// as the platform, and the file that the test writes on it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "backends/headless/Machine.h"
#include "vcl/Platform.h"

class FileOnMachine : public testing::Test {
protected:
    explicit FileOnMachine(const std::string& name) : path("C:\\WINDOWS\\zarp\\" + name) {}
    void SetUp() override { machine.PutInPlace(); }
    void TearDown() override { vcl::SetPlatform(nullptr, nullptr); }
    // Writes the file; gives its path.
    std::string Write(const std::string& bytes) {
        machine.WriteFile(path, bytes);
        return path;
    }

    headless::Machine machine;
    const std::string path;
};
