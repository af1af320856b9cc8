// The forms a file list takes on the clipboard, byte for byte as file managers and chat programs read them.
#include "qh_platform/file_clipboard.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The names hold a space, '#', '%' and a non-ASCII letter, which must all be escaped in a URI.
TEST(FileClipboardOffers, EachFormListsTheFilesInItsOwnLayout) {
  const std::vector<fs::path> files{"/tmp/v/a b#1.mp4", "/tmp/v/ü%.mp4"};
  // The letter ü is escaped as its two UTF-8 bytes, C3 and BC. Here each line ends in CRLF, while
  // the gnome form separates with a bare LF and has none at the end.
  const std::string uris = "file:///tmp/v/a%20b%231.mp4\r\nfile:///tmp/v/%C3%BC%25.mp4\r\n";
  const std::vector<qh_platform::ClipboardOffer> expected{
      {"text/uri-list", uris},
      {"x-special/gnome-copied-files", "copy\nfile:///tmp/v/a%20b%231.mp4\nfile:///tmp/v/%C3%BC%25.mp4"},
      {"UTF8_STRING", uris},
      {"STRING", uris}};
  EXPECT_EQ(qh_platform::file_clipboard_offers(files), expected);
}

TEST(FileClipboardOffers, ARelativePathBecomesTheAddressOfItsAbsoluteFile) {
  const std::vector<fs::path> files{"clip.mp4"};
  const auto offers = qh_platform::file_clipboard_offers(files);
  // Stops the test before offers[0] would read from an empty list.
  ASSERT_FALSE(offers.empty());
  EXPECT_EQ(offers[0].bytes, qh_platform::file_uri(fs::current_path() / "clip.mp4") + "\r\n");
  EXPECT_TRUE(offers[0].bytes.starts_with("file:///")) << offers[0].bytes;
}

}  // namespace
