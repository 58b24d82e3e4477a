// What the tests of whole files share: a folder of their own, pictures to write, and the
// two kinds of temporaries.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "files/whole_file.h"
#include "kernels/pixels.h"
#include "test_system.h"

namespace fogloom::files {

namespace fs = std::filesystem;

// A folder of its own for every test, removed afterwards.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string made = testing::newTemporaryFolder("fogloom-files");
        ASSERT_NE(made, "");
        // The folder's name is UTF-8 on every system.
        folder_ = fs::path(reinterpret_cast<const char8_t*>(made.c_str()));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder_, ignored);
    }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder_)) found.insert(entry.path().filename().string());
        return found;
    }
    static void put(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path folder_;
};

// A picture of every grey level in a pattern no filter predicts: 0x00LLLLLL.
inline std::vector<std::uint32_t> greyPattern(int width, int height, int salt) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t level =
            static_cast<std::uint32_t>((i * 7919 + static_cast<std::size_t>(salt) * 104729) % 256);
        pixels[i] = level * 0x010101u;
    }
    return pixels;
}

inline PixelView viewOf(std::vector<std::uint32_t>& pixels, int width, int height) {
    return PixelView{reinterpret_cast<std::uint8_t*>(pixels.data()), width, height, 4};
}

// Every test of whole files runs twice where the system has unnamed temporaries: with them,
// and with the hidden names of a file system that has none (testing::temporaryKinds()).
class BothTemporaries : public FilesTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        allowUnnamedTemporaries(unnamed());
    }
    void TearDown() override {
        allowUnnamedTemporaries(true);
        FilesTest::TearDown();
    }
    static bool unnamed() { return GetParam(); }
};

}  // namespace fogloom::files
