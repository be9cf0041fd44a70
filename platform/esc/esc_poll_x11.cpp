#include "platform/esc/esc_poll.hpp"

// After every Qt header: Xlib defines macros such as None and Status.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace brightloom {

namespace {

// XInput2 raw key events of the whole display, on a connection of our own so that Qt's event
// handling never sees or swallows them. They arrive whichever window has the focus.
class X11EscSource : public GlobalEscSource {
 public:
  X11EscSource(Display* display, int xi_opcode, int escape_keycode)
      : display_(display), xi_opcode_(xi_opcode), escape_keycode_(escape_keycode) {}
  ~X11EscSource() override { XCloseDisplay(display_); }

  void read(bool& pressed, bool& down) override {
    // One round trip: every key event the server handled before this query is then queued.
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      XGenericEventCookie* cookie = &event.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != xi_opcode_) continue;
      if (!XGetEventData(display_, cookie)) continue;
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      if (raw->detail == escape_keycode_) {
        if (cookie->evtype == XI_RawKeyPress) {
          pressed = true;
          down = true;
        } else if (cookie->evtype == XI_RawKeyRelease) {
          down = false;
        }
      }
      XFreeEventData(display_, cookie);
    }
  }

 private:
  Display* display_;
  int xi_opcode_;
  int escape_keycode_;
};

}  // namespace

std::unique_ptr<GlobalEscSource> make_x11_esc_source() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;

  int opcode = 0;
  int first_event = 0;
  int first_error = 0;
  int major = 2;
  int minor = 1;  // from 2.1 on raw events reach every client that selects them, grabs or not
  const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
  if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error) ||
      XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < 1) ||
      escape == 0) {
    XCloseDisplay(display);
    return nullptr;
  }

  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSync(display, False);
  return std::make_unique<X11EscSource>(display, opcode, escape);
}

}  // namespace brightloom
