// typing_target TITLE [OUTPUT [TIMES]]: a plain Xlib window for desktop tests. It takes the keyboard
// focus, carries TITLE (UTF-8) as its title, and writes the text of every key press it
// receives as UTF-8 (Enter as a line break) to OUTPUT, or to standard output. Keys are looked
// up against the mapping of the moment they are processed, as any X client does. It runs until
// it is killed or its window is closed.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void SetTitle(Display* dpy, Window w, const char* title) {
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  const auto* bytes = reinterpret_cast<const unsigned char*>(title);
  const int len = static_cast<int>(std::strlen(title));
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  bytes, len);
  XChangeProperty(dpy, w, XA_WM_NAME, utf8, 8, PropModeReplace, bytes, len);
}

// Asks the window manager to activate the window (EWMH), and takes the focus directly too.
void Activate(Display* dpy, Window w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 2;  // from a pager: honoured without focus-stealing checks
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, DefaultRootWindow(dpy), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
}

// A focus request on a window that is not viewable yet fails with BadMatch; the request is
// simply made again, so errors must not end the program.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s TITLE [OUTPUT [TIMES]]\n", argv[0]);
    return 2;
  }
  // TIMES, when given, gets one line per key press and release with the X server's time of
  // the event in milliseconds ("press Return 123456"), for latency measurements that must not
  // include the tools that inject the keys.
  FILE* times = nullptr;
  if (argc == 4) {
    times = std::fopen(argv[3], "w");
    if (times == nullptr) {
      std::perror(argv[3]);
      return 1;
    }
  }
  FILE* out = stdout;
  if (argc >= 3) {
    out = std::fopen(argv[2], "w");
    if (out == nullptr) {
      std::perror(argv[2]);
      return 1;
    }
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "%s: cannot open display\n", argv[0]);
    return 1;
  }
  const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 400, 120, 0, 0,
                                       WhitePixel(dpy, DefaultScreen(dpy)));
  SetTitle(dpy, w, argv[1]);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(dpy, w, &hints);
  Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(dpy, w, &deleteWindow, 1);
  XSelectInput(dpy, w, KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
  XSetErrorHandler(&IgnoreXError);
  XMapRaised(dpy, w);

  bool mapped = false, focused = false;
  for (;;) {
    // While the window does not have the focus, ask for it again every 50 ms.
    if (mapped && !focused && XPending(dpy) == 0) {
      pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
      if (poll(&fd, 1, 50) == 0) {
        Activate(dpy, w);
        XFlush(dpy);
        continue;
      }
    }
    XEvent ev;
    XNextEvent(dpy, &ev);
    switch (ev.type) {
      case MapNotify:
        mapped = true;
        Activate(dpy, w);
        break;
      // Focus that only follows the pointer (PointerRoot) is not the window's own; and when
      // the window manager takes the focus away again (it may, while it still handles the end
      // of the previous test's window), the window asks for it once more.
      case FocusIn:
        if (ev.xfocus.detail != NotifyPointer) focused = true;
        break;
      case FocusOut:
        if (ev.xfocus.mode == NotifyNormal && ev.xfocus.detail != NotifyInferior) focused = false;
        break;
      case MappingNotify:
        XRefreshKeyboardMapping(&ev.xmapping);
        break;
      case KeyRelease:
        if (times != nullptr) {
          const KeySym ks = XLookupKeysym(&ev.xkey, 0);
          const char* name = XKeysymToString(ks);
          std::fprintf(times, "release %s %lu\n", name ? name : "?", ev.xkey.time);
          std::fflush(times);
        }
        break;
      case KeyPress: {
        KeySym ks = NoSymbol;
        char ignored[32];
        XLookupString(&ev.xkey, ignored, sizeof ignored, &ks, nullptr);
        if (times != nullptr) {
          const char* name = XKeysymToString(ks);
          std::fprintf(times, "press %s %lu\n", name ? name : "?", ev.xkey.time);
          std::fflush(times);
        }
        std::string text;
        if (ks == XK_Return || ks == XK_KP_Enter) {
          text = "\n";
        } else if (const uint32_t cp = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(ks))) {
          AppendUtf8(text, cp);
        }
        if (!text.empty()) {
          std::fputs(text.c_str(), out);
          std::fflush(out);
        }
        break;
      }
      case ClientMessage:
        if (static_cast<Atom>(ev.xclient.data.l[0]) == deleteWindow) {
          XCloseDisplay(dpy);
          return 0;
        }
        break;
      default:
        break;
    }
  }
}
