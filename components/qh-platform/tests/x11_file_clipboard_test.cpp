// The X11 owner of a file list, asked by another connection as a file manager's paste asks. Nothing here pumps
// the owner: its own thread answers while the test waits, and every wait has a deadline.
#include "qh_platform/file_clipboard.hpp"

#include "qh_test_x11/clipboard_requester.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qh_test_x11::ClipboardRequester;

std::unique_ptr<qh_platform::FileClipboard> open_owner() {
  auto owner = qh_platform::open_x11_file_clipboard();
  EXPECT_TRUE(owner) << owner.error();
  return owner ? std::move(*owner) : nullptr;
}

// An owner that has claimed the clipboard for `files`; none when it could not.
std::unique_ptr<qh_platform::FileClipboard> owner_of(const std::vector<fs::path>& files) {
  auto owner = open_owner();
  if (!owner) return nullptr;
  const auto claimed = owner->set_files(files);
  EXPECT_TRUE(claimed) << claimed.error();
  return claimed ? std::move(owner) : nullptr;
}

// What a paste from a program started after the copy gets as a uri list.
std::expected<std::string, std::string> uri_list_of_a_fresh_paste() {
  ClipboardRequester paster;
  if (!paster.ok()) return std::unexpected("the paster cannot open the display");
  auto pasted = paster.paste("text/uri-list");
  if (!pasted) return std::unexpected(pasted.error());
  return std::move(pasted->bytes);
}

TEST(X11FileClipboard, APasteGetsTheFilesInEveryFormItAsksFor) {
  const auto owner = owner_of({"/tmp/quillhaven-video/2026-04-03 battle.mp4", "/tmp/quillhaven-video/ü.mp4"});
  ASSERT_TRUE(owner);

  ClipboardRequester paster;
  ASSERT_TRUE(paster.ok());
  const auto targets = paster.paste("TARGETS");
  ASSERT_TRUE(targets) << targets.error();
  EXPECT_EQ(targets->type, "ATOM");
  EXPECT_EQ(targets->bytes, "TARGETS\nTIMESTAMP\ntext/uri-list\nx-special/gnome-copied-files\nUTF8_STRING\nSTRING");

  const std::string uris =
      "file:///tmp/quillhaven-video/2026-04-03%20battle.mp4\r\nfile:///tmp/quillhaven-video/%C3%BC.mp4\r\n";
  const std::pair<const char*, std::string> forms[] = {
      {"text/uri-list", uris},
      {"x-special/gnome-copied-files",
       "copy\nfile:///tmp/quillhaven-video/2026-04-03%20battle.mp4\nfile:///tmp/quillhaven-video/%C3%BC.mp4"},
      {"UTF8_STRING", uris},
      {"STRING", uris},
  };
  for (const auto& [target, bytes] : forms) {
    const auto pasted = paster.paste(target);
    ASSERT_TRUE(pasted) << target << ": " << pasted.error();
    EXPECT_EQ(pasted->type, target);
    EXPECT_EQ(pasted->bytes, bytes) << target;
  }
  const auto stamp = paster.paste("TIMESTAMP");
  ASSERT_TRUE(stamp) << stamp.error();
  EXPECT_EQ(stamp->type, "INTEGER");
  EXPECT_NE(stamp->bytes, "0") << "the claim carries the server's time, not CurrentTime";

  const auto image = paster.paste("image/png");
  ASSERT_FALSE(image) << "a form not offered is refused, not made up";
  EXPECT_NE(image.error().find("refused"), std::string::npos) << image.error();
}

TEST(X11FileClipboard, AnotherProgramsCopyEndsTheOfferAndALaterCopyTakesTheClipboardBack) {
  const auto owner = owner_of({"/tmp/v/first.mp4"});
  ASSERT_TRUE(owner);
  ClipboardRequester other;
  ASSERT_TRUE(other.ok());
  const auto owner_window = other.owner();
  ASSERT_NE(owner_window, 0U);

  ASSERT_TRUE(other.take_clipboard());
  // Asked directly, as a requester that missed the change would: the old content is gone.
  const auto stale = other.ask(owner_window, "text/uri-list");
  ASSERT_FALSE(stale) << "still offered after another program took the clipboard: " << stale->bytes;
  EXPECT_NE(stale.error().find("refused"), std::string::npos) << stale.error();

  const std::vector<fs::path> second{"/tmp/v/second.mp4"};
  ASSERT_TRUE(owner->set_files(second));
  EXPECT_EQ(other.owner(), owner_window);
  const auto pasted = uri_list_of_a_fresh_paste();
  ASSERT_TRUE(pasted) << pasted.error();
  EXPECT_EQ(*pasted, "file:///tmp/v/second.mp4\r\n");
}

TEST(X11FileClipboard, ARequesterThatVanishesMidPasteLeavesTheOwnerServing) {
  const auto owner = owner_of({"/tmp/v/kept.mp4"});
  ASSERT_TRUE(owner);
  for (int i = 0; i < 3; ++i) {
    ClipboardRequester gone;
    ASSERT_TRUE(gone.ok());
    gone.paste_and_vanish("text/uri-list");
  }
  const auto pasted = uri_list_of_a_fresh_paste();
  ASSERT_TRUE(pasted) << pasted.error();
  EXPECT_EQ(*pasted, "file:///tmp/v/kept.mp4\r\n");
}

TEST(X11FileClipboard, ListsThatCannotBeSentInOneRequestAreRefusedAndNothingIsClaimed) {
  auto owner = open_owner();
  ASSERT_TRUE(owner);
  EXPECT_FALSE(owner->set_files({})) << "an empty list is no copy";
  std::vector<fs::path> many(4000, fs::path("/tmp/quillhaven-video/" + std::string(60, 'x') + ".mp4"));
  const auto refused = owner->set_files(many);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("too long"), std::string::npos) << refused.error();
  // Every owner of the tests before this one has closed, so the clipboard has none unless this one claimed it.
  ClipboardRequester paster;
  EXPECT_EQ(paster.owner(), 0U) << "a refused list took the clipboard";
}

}  // namespace
