#pragma once
// Bytes taken from a shared allowance, given back when the hold is dropped. The owner keeps `give_back`
// private and befriends this class.

#include <cstdint>
#include <memory>
#include <utility>

namespace qh_collab_client {

template <class Owner>
class BytesHold {
 public:
  BytesHold() = default;
  BytesHold(std::shared_ptr<Owner> owner, std::uint64_t bytes) : owner_(std::move(owner)), bytes_(bytes) {}
  BytesHold(BytesHold&& other) noexcept : owner_(std::move(other.owner_)), bytes_(other.bytes_) {}
  BytesHold& operator=(BytesHold&& other) noexcept {
    if (this != &other) {
      release();
      owner_ = std::move(other.owner_);
      bytes_ = other.bytes_;
    }
    return *this;
  }
  BytesHold(const BytesHold&) = delete;
  BytesHold& operator=(const BytesHold&) = delete;
  ~BytesHold() { release(); }

 private:
  void release() {
    if (owner_) owner_->give_back(bytes_);
    owner_.reset();
  }
  std::shared_ptr<Owner> owner_;
  std::uint64_t bytes_ = 0;
};

}  // namespace qh_collab_client
