#include "app/keyboard/syscalls_x11_keymap.h"

#include <X11/keysym.h>

#include <atomic>
#include <mutex>
#include <string_view>

#include "app/keyboard/syscalls_x11_vk_names.h"

namespace quendle::keyboard::x11 {
namespace {

std::array<std::atomic<bool>, 256> spareKeycodes{};

// Several threads use Xlib at once (hook, key names, typing, each on its own connection), and
// Xlib's thread support must be switched on before any other Xlib call of the process: do it
// while the program loads.
[[maybe_unused]] const bool xlibThreadsEnabled = XInitThreads() != 0;

// The default Xlib handler ends the process on any protocol error, e.g. a window that was
// destroyed between two property reads. The keyboard layer treats such errors as "no result".
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::string_view KeyName(XkbDescPtr xkb, unsigned keycode) {
  if (xkb->names == nullptr || xkb->names->keys == nullptr) return {};
  const char* name = xkb->names->keys[keycode].name;
  size_t len = 0;
  while (len < XkbKeyNameLength && name[len] != '\0') ++len;
  return {name, len};
}

}  // namespace

void MarkSpareKeycode(unsigned keycode) {
  if (keycode < 256) spareKeycodes[keycode].store(true, std::memory_order_release);
}

bool IsSpareKeycode(unsigned keycode) {
  return keycode < 256 && spareKeycodes[keycode].load(std::memory_order_acquire);
}

namespace {
std::mutex& SetupMutex() {
  static std::mutex mu;  // serialises opening, extension set-up and closing of connections
  return mu;
}
}  // namespace

Display* OpenDisplay(const std::function<bool(Display*)>& setup) {
  std::lock_guard lock(SetupMutex());
  static std::once_flag once;
  std::call_once(once, [] { XSetErrorHandler(&IgnoreXError); });
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return nullptr;
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(dpy, &opcode, &event, &error, &major, &minor) ||
      (setup && !setup(dpy))) {
    XCloseDisplay(dpy);
    return nullptr;
  }
  return dpy;
}

void CloseDisplay(Display* dpy) {
  if (dpy == nullptr) return;
  std::lock_guard lock(SetupMutex());
  XCloseDisplay(dpy);
}

Keymap::~Keymap() {
  if (xkb_ != nullptr) XkbFreeKeyboard(xkb_, 0, True);
}

bool Keymap::Load(Display* dpy) {
  XkbDescPtr xkb = XkbGetMap(dpy, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  if (xkb == nullptr) return false;
  if (XkbGetNames(dpy, XkbKeyNamesMask, xkb) != Success) {
    XkbFreeKeyboard(xkb, 0, True);
    return false;
  }
  if (xkb_ != nullptr) XkbFreeKeyboard(xkb_, 0, True);
  xkb_ = xkb;
  BuildVkTables();
  return true;
}

void Keymap::BuildVkTables() {
  vkByKeycode_.fill(0);
  keycodeByVk_.fill(0);
  auto assign = [this](unsigned kc, uint32_t vk) {
    vkByKeycode_[kc] = static_cast<uint16_t>(vk);
    if (keycodeByVk_[vk] == 0) keycodeByVk_[vk] = static_cast<uint8_t>(kc);
  };
  // Letters and digits by the symbol they carry; digits also on the shifted level (AZERTY).
  for (unsigned kc = xkb_->min_key_code; kc <= xkb_->max_key_code && kc < 256; ++kc) {
    if (IsSpareKeycode(kc) || XkbKeyNumGroups(xkb_, kc) == 0) continue;
    uint32_t vk = VkOfLetterOrDigitKeysym(XkbKeySymEntry(xkb_, kc, 0, 0));
    if (vk == 0 && XkbKeyGroupWidth(xkb_, kc, 0) > 1) {
      const KeySym shifted = XkbKeySymEntry(xkb_, kc, 1, 0);
      if (shifted >= '0' && shifted <= '9') vk = static_cast<uint32_t>(shifted);
    }
    if (vk != 0 && keycodeByVk_[vk] == 0) assign(kc, vk);
  }
  // Every other key by its position, unless a letter or digit it stands for is already taken.
  for (unsigned kc = xkb_->min_key_code; kc <= xkb_->max_key_code && kc < 256; ++kc) {
    if (IsSpareKeycode(kc) || vkByKeycode_[kc] != 0) continue;
    const uint32_t vk = VkOfKeyName(KeyName(xkb_, kc));
    if (vk == 0) continue;
    const bool letterOrDigit = (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z');
    if (letterOrDigit && keycodeByVk_[vk] != 0) continue;
    assign(kc, vk);
  }
}

uint32_t Keymap::VkOf(unsigned keycode) const {
  if (IsSpareKeycode(keycode)) return VK_PACKET;
  if (keycode >= 256 || vkByKeycode_[keycode] == 0) return VK_UNASSIGNED;
  return vkByKeycode_[keycode];
}

unsigned Keymap::KeycodeOf(uint32_t vkCode) const {
  return vkCode < 256 ? keycodeByVk_[vkCode] : 0;
}

bool Keymap::IsEmpty(unsigned keycode) const {
  if (xkb_ == nullptr || keycode < xkb_->min_key_code || keycode > xkb_->max_key_code) {
    return false;
  }
  return XkbKeyNumSyms(xkb_, keycode) == 0;
}

std::optional<KeyStroke> Keymap::Find(KeySym keysym, int group) const {
  if (xkb_ == nullptr) return std::nullopt;
  for (int level = 0; level < 2; ++level) {
    for (unsigned kc = xkb_->min_key_code; kc <= xkb_->max_key_code && kc < 256; ++kc) {
      const int groups = XkbKeyNumGroups(xkb_, kc);
      if (IsSpareKeycode(kc) || groups == 0) continue;
      const int g = group % groups;
      if (XkbKeyGroupWidth(xkb_, kc, g) <= level) continue;
      if (XkbKeySymEntry(xkb_, kc, level, g) != keysym) continue;
      if (level == 0) return KeyStroke{static_cast<KeyCode>(kc), false};
      // The shifted level counts only if Shift alone reaches it.
      const XkbKeyTypePtr type = XkbKeyKeyType(xkb_, kc, g);
      for (int i = 0; i < type->map_count; ++i) {
        const XkbKTMapEntryRec& entry = type->map[i];
        if (entry.active && entry.level == 1 && entry.mods.mask == ShiftMask) {
          return KeyStroke{static_cast<KeyCode>(kc), true};
        }
      }
    }
  }
  return std::nullopt;
}

bool Keymap::IsAltGr(unsigned keycode, int group) const {
  if (xkb_ == nullptr || keycode < xkb_->min_key_code || keycode > xkb_->max_key_code) {
    return false;
  }
  const int groups = XkbKeyNumGroups(xkb_, keycode);
  if (groups == 0 || IsSpareKeycode(keycode)) return false;
  const KeySym ks = XkbKeySymEntry(xkb_, keycode, 0, group % groups);
  return ks == XK_ISO_Level3_Shift || ks == XK_Mode_switch;
}

KeySym Keymap::Lookup(unsigned keycode, unsigned mods, unsigned* consumed) const {
  if (xkb_ == nullptr || keycode == 0) return NoSymbol;
  unsigned modsUsed = 0;
  KeySym keysym = NoSymbol;
  if (!XkbTranslateKeyCode(xkb_, static_cast<KeyCode>(keycode), mods, &modsUsed, &keysym)) {
    return NoSymbol;
  }
  if (consumed != nullptr) *consumed = modsUsed;
  return keysym;
}

}  // namespace quendle::keyboard::x11
