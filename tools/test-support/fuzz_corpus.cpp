// Runs a fuzz entry point once on every file of the corpus folders named on the command line, one
// test per file, so the inputs that once found a fault keep guarding against it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

class CorpusInput : public testing::Test {
 public:
  explicit CorpusInput(std::filesystem::path path) : path_(std::move(path)) {}

  void TestBody() override {
    std::ifstream in(path_, std::ios::binary);
    ASSERT_TRUE(in) << path_;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A heap copy of the exact size, so ASan sees any read past the input's end.
    auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    EXPECT_EQ(LLVMFuzzerTestOneInput(copy.get(), bytes.size()), 0);
  }

 private:
  std::filesystem::path path_;
};

class NoInputs : public testing::Test {
 public:
  void TestBody() override { FAIL() << "no corpus files in the folders given"; }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(argv[i], ec)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    // A misspelt folder must not pass as an empty corpus.
    testing::RegisterTest("FuzzCorpus", "HasInputs", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new NoInputs; });
  }
  for (const auto& file : files) {
    testing::RegisterTest("FuzzCorpus", file.filename().string().c_str(), nullptr, file.string().c_str(),
                          __FILE__, __LINE__, [file]() -> testing::Test* { return new CorpusInput(file); });
  }
  return RUN_ALL_TESTS();
}
