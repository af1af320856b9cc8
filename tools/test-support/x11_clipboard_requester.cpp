/*
 * Acts as a separate X11 client that requests the clipboard and reports what comes back. One
 * connection and one unmapped window serve every request: paste() goes through the X server to the
 * current owner, ask() addresses a given window directly, and both end in wait_for_answer(), which
 * turns the returned property into text. Waiting takes events off the connection's queue and drops
 * those that do not match, so requests have to run one after another.
 */
#include "qh_test_x11/clipboard_requester.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <climits>
#include <string>

namespace qh_test_x11 {

namespace {

using Clock = std::chrono::steady_clock;

std::string atom_name(Display* display, Atom atom) {
  if (atom == None) return "None";
  char* name = XGetAtomName(display, atom);
  // The name belongs to Xlib's allocator, so it is copied before XFree releases it.
  std::string out = name != nullptr ? name : "?";
  if (name != nullptr) XFree(name);
  return out;
}

// Waits until the connection has an event or `deadline` passes; false at the deadline.
bool wait_readable(Display* display, Clock::time_point deadline) {
  for (;;) {
    // Checked before polling because events may already sit in Xlib's own queue, where poll() on
    // the socket would not see them.
    if (XPending(display) > 0) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd watched{ConnectionNumber(display), POLLIN, 0};
    ::poll(&watched, 1, static_cast<int>(left));
  }
}

}  // namespace

// Without a display the constructor returns early and leaves `display_` null. The request methods
// pass it to Xlib unchecked, so they need a display that opened.
ClipboardRequester::ClipboardRequester() {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) return;
  XSetWindowAttributes attributes{};
  // server_time() depends on this mask: without it no PropertyNotify would arrive for the window.
  attributes.event_mask = PropertyChangeMask;
  window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                          CopyFromParent, CWEventMask, &attributes);
  XFlush(display_);
}

ClipboardRequester::~ClipboardRequester() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

std::uint64_t ClipboardRequester::owner() const {
  return XGetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False));
}

std::expected<Pasted, std::string> ClipboardRequester::paste(const std::string& target,
                                                             std::chrono::milliseconds limit) {
  XConvertSelection(display_, XInternAtom(display_, "CLIPBOARD", False), XInternAtom(display_, target.c_str(), False),
                    XInternAtom(display_, "QH_TEST_PASTE", False), window_, CurrentTime);
  XFlush(display_);
  return wait_for_answer(target, limit);
}

// Destroys the window right behind the request, so the owner has to answer a requestor that no
// longer exists. The sync returns once the server has processed both. `window_` is invalid
// afterwards, so this object can make no further request with it.
void ClipboardRequester::paste_and_vanish(const std::string& target) {
  XConvertSelection(display_, XInternAtom(display_, "CLIPBOARD", False), XInternAtom(display_, target.c_str(), False),
                    XInternAtom(display_, "QH_TEST_PASTE", False), window_, CurrentTime);
  XDestroyWindow(display_, window_);
  XSync(display_, False);
}

// Builds the SelectionRequest that the server would normally send, so the given window is asked
// even if it does not own the clipboard.
std::expected<Pasted, std::string> ClipboardRequester::ask(std::uint64_t window, const std::string& target,
                                                           std::chrono::milliseconds limit) {
  XEvent request{};
  request.xselectionrequest.type = SelectionRequest;
  request.xselectionrequest.display = display_;
  request.xselectionrequest.owner = window;
  request.xselectionrequest.requestor = window_;
  request.xselectionrequest.selection = XInternAtom(display_, "CLIPBOARD", False);
  request.xselectionrequest.target = XInternAtom(display_, target.c_str(), False);
  request.xselectionrequest.property = XInternAtom(display_, "QH_TEST_PASTE", False);
  request.xselectionrequest.time = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(display_, window, False, NoEventMask, &request);
  XFlush(display_);
  return wait_for_answer(target, limit);
}

std::expected<Pasted, std::string> ClipboardRequester::wait_for_answer(const std::string& target,
                                                                       std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (wait_readable(display_, deadline)) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type != SelectionNotify || event.xselection.requestor != window_) continue;
    // An owner reports refusal by naming no property.
    if (event.xselection.property == None) return std::unexpected("the owner refused " + target);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so a quarter of LONG_MAX keeps the size in bytes within a
    // long. True deletes the property once it is read completely, leaving nothing behind for the
    // next request.
    if (XGetWindowProperty(display_, window_, event.xselection.property, 0, LONG_MAX / 4, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success) {
      return std::unexpected("the answer for " + target + " cannot be read");
    }
    Pasted pasted{atom_name(display_, type), {}};
    // Any other format, such as 16, leaves `bytes` empty while the type is still reported.
    if (format == 8) {
      pasted.bytes.assign(reinterpret_cast<const char*>(data), count);
    } else if (format == 32) {
      // Xlib hands 32-bit items over as longs.
      const auto* items = reinterpret_cast<const long*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        if (i > 0) pasted.bytes += "\n";
        // Atoms become names and other items decimal numbers, one to a line: the integers 5 and 7
        // give "5\n7".
        pasted.bytes += type == XA_ATOM ? atom_name(display_, static_cast<Atom>(items[i])) : std::to_string(items[i]);
      }
    }
    if (data != nullptr) XFree(data);
    return pasted;
  }
  return std::unexpected("no answer for " + target + " within " + std::to_string(limit.count()) + " ms");
}

std::uint64_t ClipboardRequester::server_time() {
  const Atom stamp = XInternAtom(display_, "QH_TEST_STAMP", False);
  // Appending zero items leaves the property's data as it is, yet the server still sends a
  // PropertyNotify, which carries its current time.
  XChangeProperty(display_, window_, stamp, XA_ATOM, 32, PropModeAppend, nullptr, 0);
  XFlush(display_);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (wait_readable(display_, deadline)) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == PropertyNotify && event.xproperty.atom == stamp) return event.xproperty.time;
  }
  return CurrentTime;
}

bool ClipboardRequester::take_clipboard() {
  const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
  // Uses a real server time instead of CurrentTime; the server ignores a claim older than the last
  // change of owner.
  XSetSelectionOwner(display_, clipboard, window_, server_time());
  // The claim itself returns no verdict, so the owner is read back to learn whether it took
  // effect.
  return XGetSelectionOwner(display_, clipboard) == window_;
}

}  // namespace qh_test_x11
