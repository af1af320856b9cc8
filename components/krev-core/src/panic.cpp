/*
 * Reports fatal errors through a replaceable hook and then unwinds or aborts. panic runs the hook
 * and throws Panic; the terminate handler runs the same hook for other uncaught exceptions and
 * aborts. A mutex guards the hook slot, and an empty slot stands for the default hook, which
 * writes one message to stderr. Helpers supply the thread name and a readable backtrace.
 */
#include "krev_core/panic.hpp"

#include "krev_core/stderr_line.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace krev_core {
namespace {

// A function-local static is built on first use, so a panic during static initialization still
// finds a working mutex.
std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}

PanicHook& hook_slot() {
  static PanicHook hook;
  return hook;
}

}  // namespace

void run_panic_hook(const PanicInfo& info) {
  PanicHook hook;
  {
    std::lock_guard lock(hook_mutex());
    // Copied under the lock but called outside it, so a hook may itself take or set the hook
    // without deadlock.
    hook = hook_slot();
  }
  if (hook) {
    hook(info);
  } else {
    default_panic_hook(info);
  }
}

namespace {

std::string demangle(const char* name) {
  int status = 0;
  // __cxa_demangle allocates with malloc, so the result is released with free. Names it cannot
  // decode are returned unchanged.
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

}  // namespace

PanicHook take_panic_hook() {
  std::lock_guard lock(hook_mutex());
  PanicHook hook = std::move(hook_slot());
  hook_slot() = nullptr;
  // The caller gets something callable even when no hook was set, so it can be chained from a new
  // one.
  if (!hook) hook = default_panic_hook;
  return hook;
}

void set_panic_hook(PanicHook hook) {
  std::lock_guard lock(hook_mutex());
  hook_slot() = std::move(hook);
}

std::string panic_text(const PanicInfo& info) {
  std::string text = "panicked at ";
  text += info.location.file_name();
  text += ':' + std::to_string(info.location.line()) + ':' + std::to_string(info.location.column());
  if (info.message) {
    text += ":\n";
    text += *info.message;
  }
  return text;
}

namespace {
thread_local std::string given_thread_name;
}  // namespace

void set_current_thread_name(std::string name) { given_thread_name = std::move(name); }

std::string current_thread_name() {
  // A name given here wins over the system's, which Linux limits to 15 characters.
  if (!given_thread_name.empty()) return given_thread_name;
  char name[64] = "<unnamed>";
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

void default_panic_hook(const PanicInfo& info) {
  write_stderr_line("thread '" + current_thread_name() + "' " + panic_text(info));
}

[[noreturn]] void panic(std::optional<std::string> message, std::source_location location) {
  // The hook runs before the throw, while the panicking stack is still there for a backtrace.
  // message is moved only afterwards.
  run_panic_hook(PanicInfo{location, message, std::this_thread::get_id()});
  throw Panic(std::move(message));
}

std::string capture_backtrace() {
  void* frames[128];
  const int count = ::backtrace(frames, 128);
  std::string out;
  for (int i = 0; i < count; ++i) {
    Dl_info dl{};
    char address[32];
    std::snprintf(address, sizeof address, "%p", frames[i]);
    std::string function = std::string("<unknown> at ") + address;
    std::string module;
    if (::dladdr(frames[i], &dl) != 0) {
      if (dl.dli_sname != nullptr) function = demangle(dl.dli_sname);
      if (dl.dli_fname != nullptr) {
        module = dl.dli_fname;
        // The offset from the module's load address stays the same wherever the module is loaded,
        // so symbol tools can use it.
        std::snprintf(address, sizeof address, "+0x%zx",
                      static_cast<std::size_t>(static_cast<char*>(frames[i]) - static_cast<char*>(dl.dli_fbase)));
        module += address;
      }
    }
    char number[16];
    std::snprintf(number, sizeof number, "%4d: ", i);
    out += number;
    out += function;
    out += '\n';
    if (!module.empty()) {
      out += "             at ";
      out += module;
      out += '\n';
    }
  }
  return out;
}

void route_terminate_to_panic_hook() {
  std::set_terminate([] {
    std::optional<std::string> message;
    if (auto current = std::current_exception()) {
      try {
        // Rethrowing is the way to learn the type of the pending exception. With none pending, or
        // one not derived from std::exception, message stays empty.
        std::rethrow_exception(current);
      } catch (const Panic&) {
        std::abort();  // its hook has already run
      } catch (const std::exception& e) {
        message = std::string("uncaught exception: ") + e.what();
      } catch (...) {
        message = std::nullopt;
      }
    }
    // The location is that of this handler, not of the original throw.
    run_panic_hook(PanicInfo{std::source_location::current(), message, std::this_thread::get_id()});
    // A terminate handler must not return.
    std::abort();
  });
}

}  // namespace krev_core
