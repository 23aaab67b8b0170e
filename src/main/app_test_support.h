// Test support for the application shell: a test application whose data folder
// lies below a fresh temporary folder and does not exist yet.
#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "desktop/desktop_test_support.h"
#include "shell/testing/fake_app.h"

namespace morv::testing {

class AppTest : public ::testing::Test {
protected:
    std::filesystem::path data_dir() const { return folder.path() / "data"; }

    // The names of the files in the data folder; empty while it does not exist.
    std::set<std::string> data_files() const {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(data_dir(), error)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    TestFolder folder;
    std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>(AppContext{}, data_dir());
};

}  // namespace morv::testing
