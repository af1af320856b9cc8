/*
 * Serves a list of files as the X11 CLIPBOARD selection from a background thread. A copy builds
 * the forms, leaves them in staged_ under the mutex, wakes the thread through a pipe and waits on
 * a condition variable. The thread changes a property of its own window to learn the server's
 * time, claims the selection with that time and reports the outcome. From then on it answers paste
 * requests out of offered_ until another program takes over. Ticket numbers let a waiting caller
 * see that its request, or a later one, is settled.
 */
#include "qh_platform/file_clipboard.hpp"

#include "krev_core/percent_encode.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

namespace qh_platform {

namespace fs = std::filesystem;

std::string file_uri(const fs::path& file) {
  std::string out = "file://";
  krev_core::append_percent_encoded(out, fs::absolute(file).string(), "/");
  return out;
}

std::vector<ClipboardOffer> file_clipboard_offers(std::span<const fs::path> files) {
  std::string uri_list;
  std::string copied = "copy";
  for (const auto& file : files) {
    const std::string uri = file_uri(file);
    uri_list += uri + "\r\n";
    copied += "\n" + uri;
  }
  return {{"text/uri-list", uri_list},
          {"x-special/gnome-copied-files", copied},
          {"UTF8_STRING", uri_list},
          {"STRING", uri_list}};
}

namespace {

// The most one form may hold: one X request without BIG-REQUESTS carries 256 KiB, and this owner sends no
// INCR transfers. A few thousand paths fit.
constexpr std::size_t kLargestOffer = 192 * 1024;

// Errors on the owner's own connection (a requester whose window is gone before the answer) are dropped;
// any other connection's go to the handler that was there before.
std::mutex g_displays_mutex;
// Xlib has one error handler for the whole process, so this list tells the owner's connections
// from the rest.
std::vector<Display*> g_displays;
XErrorHandler g_previous_handler = nullptr;

int owner_error_handler(Display* display, XErrorEvent* error) {
  XErrorHandler previous = nullptr;
  {
    const std::lock_guard lock(g_displays_mutex);
    if (std::ranges::find(g_displays, display) != g_displays.end()) return 0;
    previous = g_previous_handler;
  }
  // Called after the lock is released, so the other handler never runs while the mutex is held.
  return previous != nullptr ? previous(display, error) : 0;
}

void watch_errors(Display* display) {
  const std::lock_guard lock(g_displays_mutex);
  if (g_displays.empty()) {
    XErrorHandler before = XSetErrorHandler(owner_error_handler);
    // unwatch_errors leaves the handler installed, so a later first connection finds it already
    // there. Recording it as its own predecessor would make it call itself without end.
    if (before != owner_error_handler) g_previous_handler = before;
  }
  g_displays.push_back(display);
}

void unwatch_errors(Display* display) {
  const std::lock_guard lock(g_displays_mutex);
  std::erase(g_displays, display);
}

class X11FileClipboard final : public FileClipboard {
 public:
  // Takes over the connection and both pipe ends. The X calls here finish before the thread
  // starts, so the connection is never used from two threads at once.
  X11FileClipboard(Display* display, int wake_read, int wake_write)
      : display_(display), wake_read_(wake_read), wake_write_(wake_write) {
    watch_errors(display_);
    const Window root = DefaultRootWindow(display_);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    // The window is never mapped; it exists to own the selection and to receive events.
    // PropertyChangeMask is what brings the PropertyNotify that claim needs, while selection
    // events come without a mask.
    window_ = XCreateWindow(display_, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask,
                            &attributes);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    targets_ = XInternAtom(display_, "TARGETS", False);
    timestamp_ = XInternAtom(display_, "TIMESTAMP", False);
    stamp_ = XInternAtom(display_, "QUILLHAVEN_CLIPBOARD_STAMP", False);
    XFlush(display_);
    try {
      thread_ = std::thread([this] { serve_until_closed(); });
    } catch (const std::system_error&) {
      serving_ = false;  // no thread: every copy is refused
    }
  }

  // stop_ is set before the wake so that the thread finds it once it has drained the pipe. The
  // join must come before the display is touched, as the thread uses it until then. The connection
  // stays on the error list through XCloseDisplay, which can still deliver pending errors.
  ~X11FileClipboard() override {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
    unwatch_errors(display_);
    ::close(wake_read_);
    ::close(wake_write_);
  }

  X11FileClipboard(const X11FileClipboard&) = delete;
  X11FileClipboard& operator=(const X11FileClipboard&) = delete;

  std::expected<void, std::string> set_files(std::span<const fs::path> files) override {
    if (files.empty()) return std::unexpected(std::string("no files to copy"));
    auto offers = file_clipboard_offers(files);
    // The limit holds for each form by itself, and is checked before staging, so a refused list
    // leaves the present clipboard as it was.
    for (const auto& offer : offers) {
      if (offer.bytes.size() > kLargestOffer) return std::unexpected(std::string("the file list is too long"));
    }
    std::unique_lock lock(mutex_);
    if (!serving_) return std::unexpected(std::string("the connection to the X server is gone"));
    // If calls 1 and 2 both stage before the thread looks, requested_ goes straight to 2, and
    // settling 2 releases both callers.
    const std::uint64_t ticket = ++asked_;
    staged_ = std::move(offers);
    lock.unlock();
    wake();
    lock.lock();
    // The predicate also covers an answer that arrives between the unlock and this wait, whose
    // notification would otherwise be missed.
    const bool answered = changed_.wait_for(lock, kClipboardClaimTimeout, [&] { return answered_ >= ticket; });
    if (!answered) return std::unexpected(std::string("the X server did not answer"));
    if (!claimed_) return std::unexpected(std::string("another program kept the clipboard"));
    return {};
  }

 private:
  void wake() const {
    const char byte = 1;
    // A full pipe already wakes the thread.
    while (::write(wake_write_, &byte, 1) < 0 && errno == EINTR) {
    }
  }

  void serve_until_closed() {
    ::pthread_setname_np(::pthread_self(), "clipboard-owner");
    try {
      serve();
    } catch (...) {
      // Nothing may leave the thread; the clipboard is given up instead.
    }
    // The connection is gone or the owner closes: nobody waits for an answer any more.
    const std::lock_guard lock(mutex_);
    // Raising answered_ to asked_ releases the waiting callers, and claimed_ being false turns
    // their result into an error. Later calls fail at once on serving_ instead of waiting out the
    // timeout.
    serving_ = false;
    answered_ = asked_;
    claimed_ = false;
    changed_.notify_all();
  }

  // The owner's thread: the only one that uses the connection once it runs.
  void serve() {
    for (;;) {
      // Xlib may already have read events into its own queue, where poll cannot see them, so the
      // queue is emptied before sleeping.
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
      }
      std::array<pollfd, 2> watched{{{ConnectionNumber(display_), POLLIN, 0}, {wake_read_, POLLIN, 0}}};
      if (::poll(watched.data(), watched.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if ((watched[1].revents & POLLIN) != 0) {
        std::array<char, 64> drained{};
        // The bytes carry no meaning, so several wakes collapse into one pass. Draining before the
        // state is read means a later wake leaves a byte for the next poll.
        while (::read(wake_read_, drained.data(), drained.size()) > 0) {
        }
        const std::lock_guard lock(mutex_);
        if (stop_) break;
        if (staged_ && asked_ > requested_) {
          requested_ = asked_;
          // A zero-length append is a PropertyNotify whose time stamps the claim, as the X rules ask.
          XChangeProperty(display_, window_, stamp_, XA_ATOM, 32, PropModeAppend, nullptr, 0);
          XFlush(display_);
        }
      }
      if ((watched[0].revents & (POLLERR | POLLHUP)) != 0) break;
    }
  }

  void handle(const XEvent& event) {
    switch (event.type) {
      case PropertyNotify:
        if (event.xproperty.window == window_ && event.xproperty.atom == stamp_) claim(event.xproperty.time);
        break;
      case SelectionClear:
        if (event.xselectionclear.selection == clipboard_) drop();
        break;
      case SelectionRequest: answer(event.xselectionrequest); break;
      default: break;
    }
  }

  void claim(Time time) {
    std::unique_lock lock(mutex_);
    // Two stamps can be under way at once. The first notification then claims the newer list and
    // settles ticket 2, and the second finds nothing staged.
    if (!staged_) return;
    offered_ = std::move(*staged_);
    staged_.reset();
    const std::uint64_t ticket = requested_;
    // The calls below make round trips to the server, so the mutex is not held across them.
    lock.unlock();
    offered_atoms_.clear();
    for (const auto& offer : offered_) offered_atoms_.push_back(XInternAtom(display_, offer.target.c_str(), False));
    XSetSelectionOwner(display_, clipboard_, window_, time);
    // XSetSelectionOwner reports no refusal, and the server ignores a claim whose time is older
    // than the last change of owner, so the owner is read back.
    owned_ = XGetSelectionOwner(display_, clipboard_) == window_;
    owned_since_ = time;
    if (!owned_) drop();
    lock.lock();
    answered_ = std::max(answered_, ticket);
    claimed_ = owned_;
    changed_.notify_all();
  }

  // Another program took the clipboard (or the claim failed): what was offered goes.
  void drop() {
    owned_ = false;
    offered_.clear();
    offered_atoms_.clear();
  }

  // Every request gets a SelectionNotify, also a refused one, whose property is None; without it
  // the requester would keep waiting. A request dated before the claim is refused: with ownership
  // since 5000, time 4900 fails and 5000 passes.
  void answer(const XSelectionRequestEvent& request) {
    // An old client may name no property: the target is the property then.
    const Atom property = request.property != None ? request.property : request.target;
    const bool ours = owned_ && request.selection == clipboard_ && request.owner == window_ &&
                      (request.time == CurrentTime || request.time >= owned_since_);
    bool given = false;
    if (ours && request.target == targets_) {
      std::vector<Atom> atoms{targets_, timestamp_};
      atoms.insert(atoms.end(), offered_atoms_.begin(), offered_atoms_.end());
      XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
      given = true;
    } else if (ours && request.target == timestamp_) {
      // Xlib reads format 32 data as an array of long, even where long has 64 bits, so a 32-bit
      // integer would not do here.
      const long stamp = static_cast<long>(owned_since_);
      XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&stamp), 1);
      given = true;
    } else if (ours) {
      const auto found = std::ranges::find(offered_atoms_, request.target);
      if (found != offered_atoms_.end()) {
        const auto& offer = offered_[static_cast<std::size_t>(found - offered_atoms_.begin())];
        // The target doubles as the property's type. The bytes go out in a single request, which
        // is why set_files limits their size.
        XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offer.bytes.data()),
                        static_cast<int>(offer.bytes.size()));
        given = true;
      }
    }
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display_;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = given ? property : None;
    reply.xselection.time = request.time;
    // Sent after the property is written, since the requester reads it on this event. With an
    // empty event mask it goes to the client that created the window.
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
  }

  Display* display_;
  int wake_read_;
  int wake_write_;
  Window window_ = 0;
  Atom clipboard_ = 0, targets_ = 0, timestamp_ = 0, stamp_ = 0;
  std::thread thread_;

  // Guards the members from stop_ to claimed_, which callers and the thread share.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool serving_ = true;
  std::optional<std::vector<ClipboardOffer>> staged_;
  std::uint64_t asked_ = 0;      // set_files calls so far
  std::uint64_t requested_ = 0;  // the last of them the thread asked the server to stamp
  std::uint64_t answered_ = 0;   // the last of them settled
  bool claimed_ = false;         // whether the last settled claim took the clipboard

  // The owner's thread only.
  bool owned_ = false;
  Time owned_since_ = CurrentTime;
  std::vector<ClipboardOffer> offered_;
  std::vector<Atom> offered_atoms_;  // the targets of `offered_`, in its order
};

}  // namespace

std::expected<std::unique_ptr<FileClipboard>, std::string> open_x11_file_clipboard(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (display == nullptr) return std::unexpected(std::string("cannot open the X display"));
  int wake[2];
  // Non-blocking ends let the thread drain the pipe until it is empty and keep a full pipe from
  // stalling a caller.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    // The text is taken before XCloseDisplay, which may change errno.
    const std::string reason = std::strerror(errno);
    XCloseDisplay(display);
    return std::unexpected("pipe: " + reason);
  }
  try {
    return std::make_unique<X11FileClipboard>(display, wake[0], wake[1]);
  } catch (const std::bad_alloc&) {
    XCloseDisplay(display);
    ::close(wake[0]);
    ::close(wake[1]);
    return std::unexpected(std::string("out of memory"));
  }
}

}  // namespace qh_platform
