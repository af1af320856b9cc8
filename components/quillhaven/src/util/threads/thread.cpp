/*
 * Supports the thread helpers with naming, panic reporting and a counting channel. A failed job's
 * exception is turned into text and logged, and the panic hook runs for it if it has not yet.
 * TickChannel carries no data, only a number of pending ticks, with all its state guarded by one
 * mutex.
 */
#include "quillhaven/util/threads/thread.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/panic.hpp"
#include "krev_core/utf8.hpp"

#include <pthread.h>
#include <spdlog/spdlog.h>

namespace quillhaven::util::threads {

std::string os_thread_name(std::string_view name) {
  // Linux allows 16 bytes for a thread name including the final null; pthread_setname_np rejects a
  // longer one.
  constexpr std::size_t kMaxBytes = 15;
  return std::string(krev_core::utf8_prefix(name, kMaxBytes));
}

std::string panic_message(const std::exception_ptr& payload) {
  try {
    std::rethrow_exception(payload);
  } catch (const krev_core::Panic& panic) {
    if (panic.message()) return *panic.message();
    return "unknown panic";
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown panic";
  }
}

namespace detail {

void name_current_thread(const std::string& name) {
  pthread_setname_np(pthread_self(), os_thread_name(name).c_str());
  krev_core::set_current_thread_name(name);
}

void report_job_panic(const std::string& name, std::exception_ptr payload) {
  // A krev_core::panic has run the hook already; anything else thrown is a panic caught here.
  try {
    std::rethrow_exception(payload);
  } catch (const krev_core::Panic&) {
  } catch (const std::exception& error) {
    // The location passed is this call, since a caught std::exception does not tell where it was
    // thrown.
    krev_core::run_panic_hook({std::source_location::current(), error.what(), std::this_thread::get_id()});
  } catch (...) {
    krev_core::run_panic_hook({std::source_location::current(), std::nullopt, std::this_thread::get_id()});
  }
  std::string text = panic_message(payload);
  // Drops this reference to the exception before logging; text is already a separate copy.
  payload = nullptr;
  krev_core::logging::get("quillhaven::util::thread")->error("thread '{}' panicked: {}", name, text);
}

void spawn_failed(const std::exception& error) {
  krev_core::panic("failed to spawn thread: " + std::string(error.what()));
}

void scoped_thread_panicked() { krev_core::panic("a scoped thread panicked"); }

bool TickChannel::send() {
  std::lock_guard lock(mutex_);
  if (!receiver_open_) return false;
  ++ticks_;
  changed_.notify_one();
  return true;
}

// Wakes the receiver so that it can notice when the last sender has gone.
void TickChannel::release_sender() {
  std::lock_guard lock(mutex_);
  --senders_;
  changed_.notify_one();
}

// Pending ticks are delivered even after the last sender leaves: two ticks followed by the release
// give true, true, false.
bool TickChannel::receive() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ticks_ > 0 || senders_ == 0; });
  if (ticks_ == 0) return false;
  --ticks_;
  return true;
}

void TickChannel::release_receiver() {
  std::lock_guard lock(mutex_);
  // From here on send returns false, which tells senders that nobody is listening.
  receiver_open_ = false;
}

}  // namespace detail
}  // namespace quillhaven::util::threads
