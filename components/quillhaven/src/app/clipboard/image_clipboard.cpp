/*
 * Takes a screenshot to the system clipboard as a PNG. The mailbox holds the request for a shot
 * and hands the delivered one over at the start of the next frame; crop_rgba cuts a rectangle
 * given in points out of it, encode_png compresses the result in memory, and XclipImageClipboard
 * feeds those bytes to an xclip child process. The steps report bad input and failures through
 * empty optionals or error texts. set_png does its work in the calling thread, so it returns after
 * xclip has ended or been stopped.
 */
#include "quillhaven/app/clipboard/image_clipboard.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <png.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

namespace quillhaven::app::clipboard {

namespace fs = std::filesystem;

bool ScreenshotMailbox::take_request() {
  // Reading the request clears it, so one request is answered with true once.
  const bool asked = requested_;
  requested_ = false;
  return asked;
}

void ScreenshotMailbox::deliver(RgbaImage shot) { delivered_ = std::move(shot); }

void ScreenshotMailbox::begin_frame() {
  top_window_ = 0;
  // A shot delivered during one frame is current for the whole of the next. If none follows, the
  // empty optional moved in here drops it again.
  current_ = std::move(delivered_);
  // A moved-from optional still counts as holding a value; without the reset the next frame would
  // take the emptied image for a new shot.
  delivered_.reset();
}

std::optional<RgbaImage> crop_rgba(const RgbaImage& image, PointRect rect, float pixels_per_point) {
  // The row copies below compute their offsets from width and height, so the buffer must hold
  // exactly four bytes for each pixel.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    return std::nullopt;
  }
  if (!std::isfinite(pixels_per_point) || pixels_per_point <= 0) return std::nullopt;
  // Edges in pixels, clamped before they become integers, so a vast or non-finite rectangle stays in range.
  auto edge = [&](float points, int limit) {
    // At 1.5 pixels per point an edge at 10.4 points lies at 15.6 and rounds to pixel 16; in an
    // image 12 pixels wide it is clamped to 12.
    const double pixels = static_cast<double>(points) * pixels_per_point;
    // NaN would pass through the clamp unchanged, and converting it to int is undefined.
    if (std::isnan(pixels)) return 0;
    return static_cast<int>(std::clamp(std::round(pixels), 0.0, static_cast<double>(limit)));
  };
  const int left = edge(rect.min_x, image.width);
  const int right = edge(rect.max_x, image.width);
  const int top = edge(rect.min_y, image.height);
  const int bottom = edge(rect.max_y, image.height);
  // Covers empty and inverted rectangles, and those wholly outside the image, whose two edges
  // clamp to the same value.
  if (right <= left || bottom <= top) return std::nullopt;
  RgbaImage out;
  out.width = right - left;
  out.height = bottom - top;
  out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
  const auto source_row = static_cast<std::size_t>(image.width) * 4;
  const auto row = static_cast<std::size_t>(out.width) * 4;
  for (int y = 0; y < out.height; ++y) {
    // With an image 100 pixels wide, left 10 and top 5, the first row starts at byte 400 * 5 + 40
    // = 2040.
    const auto* from =
        image.rgba.data() + source_row * static_cast<std::size_t>(top + y) + static_cast<std::size_t>(left) * 4;
    std::copy_n(from, row, out.rgba.data() + row * static_cast<std::size_t>(y));
  }
  return out;
}

namespace {

void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Given a null flush function, libpng would use its default one, which treats the I/O pointer as a
// FILE; here that pointer is a vector.
void no_flush(png_structp) {}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    return std::unexpected(std::string("the image has no pixels or a size that does not match them"));
  }
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // A null info stands for either allocation failing; the destroy call accepts a null writer.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return std::unexpected(std::string("cannot start the PNG writer"));
  }
  // libpng reports an error by jumping back to this point, where setjmp then returns non-zero. It
  // has to be set before the writing calls below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::unexpected(std::string("PNG encoding failed"));
  }
  png_set_write_fn(png, &out, append_png_bytes, no_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const auto row = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.rgba.data() + row * static_cast<std::size_t>(y)));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

namespace {

bool executable_file(const fs::path& path) {
  std::error_code error;
  // access alone would also accept a folder, whose execute bit means it can be entered, hence the
  // test for a regular file.
  return path.is_absolute() && fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

fs::path find_xclip(const char* path_variable) {
  std::string_view rest = path_variable != nullptr ? std::string_view(path_variable) : std::string_view();
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    // "/a::/b" is taken apart into "/a", an empty folder and "/b". The empty one makes the
    // relative path "xclip", which fails the absolute path test. Without a colon the whole rest is
    // the folder.
    const std::string_view folder = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // A relative folder would make the program depend on the working folder: skipped.
    const fs::path candidate = fs::path(folder) / "xclip";
    if (executable_file(candidate)) return candidate;
  }
  const fs::path fallback = "/usr/bin/xclip";
  // An empty path tells the caller that no xclip was found.
  return executable_file(fallback) ? fallback : fs::path();
}

XclipImageClipboard::XclipImageClipboard(fs::path program)
    : program_(program.empty() ? find_xclip(std::getenv("PATH")) : std::move(program)) {
  // A program named by the caller gets the same test as one found in PATH. An empty program_ is
  // how set_png knows there is nothing to run.
  if (!program_.empty() && !executable_file(program_)) program_.clear();
}

std::expected<void, std::string> XclipImageClipboard::set_png(const std::vector<std::uint8_t>& png) {
  if (program_.empty()) {
    // The warning is logged once per object, while the error is returned on each call.
    if (!missing_logged_) {
      missing_logged_ = true;
      krev_core::logging::get("quillhaven::clipboard")
          ->warn("a chart cannot be copied as an image: xclip is not installed");
    }
    return std::unexpected(std::string("xclip is not installed"));
  }
  // Everything the child uses is made before forking: between fork and exec only async-signal-safe calls
  // are allowed in a threaded process.
  const std::string path = program_.string();
  const char* argv[] = {path.c_str(), "-selection", "clipboard", "-t", "image/png", "-i", nullptr};
  // A socket rather than a pipe, so that an xclip that ends early makes the write fail instead of raising
  // SIGPIPE in the program.
  int channel[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
    return std::unexpected(std::string("socketpair: ") + std::strerror(errno));
  }
  // xclip stays behind to serve the clipboard: it keeps none of this program's files open, not even its
  // output, or whoever reads that output (a terminal's pipe, a test) would wait for xclip to end.
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return std::unexpected(std::string("/dev/null: ") + std::strerror(errno));
  }
  const pid_t child = ::fork();
  if (child < 0) {
    // Saved first, because the close calls may overwrite errno.
    const int error = errno;
    ::close(channel[0]);
    ::close(channel[1]);
    ::close(nowhere);
    return std::unexpected(std::string("fork: ") + std::strerror(error));
  }
  // The child leaves through execv or _exit and never returns from here, so it runs none of the
  // parent's destructors or exit handlers. A failed exec shows up in the parent as exit status
  // 127.
  if (child == 0) {
    // Copies made by dup2 do not inherit close-on-exec, so the three standard descriptors survive
    // the exec while the originals are closed.
    if (::dup2(channel[1], STDIN_FILENO) < 0 || ::dup2(nowhere, STDOUT_FILENO) < 0 ||
        ::dup2(nowhere, STDERR_FILENO) < 0) {
      ::_exit(127);
    }
    ::close_range(3, ~0U, 0);
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(channel[1]);
  ::close(nowhere);
  // A failed write is kept for later instead of returned, because the child must still be waited
  // for.
  std::string failure;
  std::size_t sent = 0;
  while (sent < png.size()) {
    // send may take fewer bytes than offered, so the loop goes on from what was sent. Closing the
    // socket afterwards is what shows xclip the end of its input.
    const ssize_t wrote = ::send(channel[0], png.data() + sent, png.size() - sent, MSG_NOSIGNAL);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      failure = std::string("writing to xclip: ") + std::strerror(errno);
      break;
    }
    sent += static_cast<std::size_t>(wrote);
  }
  ::close(channel[0]);
  // xclip reads its input, takes the clipboard and leaves a child of its own to serve it; the first one
  // ends at once. One that hangs is stopped after a few seconds, so the GUI never waits long.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  int status = 0;
  for (;;) {
    // With WNOHANG the call returns 0 while the child still runs; the loop then sleeps and asks
    // again until the deadline.
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {
      return std::unexpected(std::string("waiting for xclip: ") + std::strerror(errno));
    }
    if (Clock::now() >= deadline) {
      ::kill(child, SIGKILL);
      // The killed child is still collected, or it would remain as a zombie process.
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return std::unexpected(std::string("xclip did not finish"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Reported ahead of the exit status, since the write error says more about what went wrong.
  if (!failure.empty()) return std::unexpected(failure);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::unexpected(std::string("xclip failed with status ") + std::to_string(WEXITSTATUS(status)));
  }
  return {};
}

}  // namespace quillhaven::app::clipboard
