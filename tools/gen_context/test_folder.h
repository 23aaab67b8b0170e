// A scratch folder for the generator's tests, removed with the object.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace morv::gen {

class TestFolder {
public:
    TestFolder() {
        // mkdtemp overwrites the six X characters in place with a unique suffix, so the pattern
        // must be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "morv-gen-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
    }
    ~TestFolder() { std::filesystem::remove_all(root_); }
    // A copy would share root_, and whichever object died first would delete the folder under the
    // other.
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }

    std::filesystem::path write(const std::string& relative, std::string_view text) const {
        auto path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the text is flushed before
        // the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

private:
    std::filesystem::path root_;
};

}  // namespace morv::gen
