#pragma once
// Collects small pieces into writes of up to 8 KiB; after the first failed write it keeps the error and
// writes nothing more.

#include <array>
#include <cstring>
#include <string_view>

#include "quillhaven_viewmodel/replay_export/writers.hpp"

namespace quillhaven_viewmodel::replay_export::detail {

class BufferedOut {
 public:
  static constexpr std::size_t kCapacity = 8192;
  explicit BufferedOut(ExportSink& sink) : sink_(sink) {}
  BufferedOut(const BufferedOut&) = delete;
  BufferedOut& operator=(const BufferedOut&) = delete;

  // Most pieces are a few bytes and fit: one check and a copy. After a failure `used_` stays at
  // kCapacity, so every piece takes the slow path and is dropped there.
  void append(std::string_view bytes) {
    if (bytes.size() <= kCapacity - used_) {
      std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
      return;
    }
    append_slow(bytes);
  }
  void append(char c) {
    if (used_ < kCapacity) {
      buffer_[used_++] = c;
      return;
    }
    append_slow(std::string_view(&c, 1));
  }

  [[nodiscard]] WriteResult flush() {
    if (result_ && used_ != 0) result_ = sink_.write(std::string_view(buffer_.data(), used_));
    used_ = result_ ? 0 : kCapacity;
    return result_;
  }
  bool failed() const { return !result_.has_value(); }

 private:
  void append_slow(std::string_view bytes) {
    if (!result_ || !flush()) return;
    if (bytes.size() >= kCapacity) {
      result_ = sink_.write(bytes);
      if (!result_) used_ = kCapacity;
      return;
    }
    std::memcpy(buffer_.data(), bytes.data(), bytes.size());
    used_ = bytes.size();
  }

  ExportSink& sink_;
  std::array<char, kCapacity> buffer_;
  std::size_t used_ = 0;
  WriteResult result_{};
};

}  // namespace quillhaven_viewmodel::replay_export::detail
