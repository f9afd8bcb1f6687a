// The key events this process injects while it types a character, so that the hook can report
// them as Windows does: the character as one key-down of VK_PACKET, and the helper events
// around it (its key-up, a Shift pressed for it) not at all. Without this, a binding key that a
// transcription types would start or stop a recording. Events from the user's keyboard, and
// keys that another program injects through XTest, are not in this list and arrive as
// themselves. Process-wide; one clearly named lock guards the list. X11 files only.
#pragma once

#include <optional>

namespace quendle::keyboard::x11 {

enum class TypedAs { Packet, Hidden };

// Typing side: the next injected event of `keycode` (down or up) is one of ours. Recorded only
// while a hook listens, and forgotten after two seconds when it never comes back.
void ExpectTyped(unsigned keycode, bool down, TypedAs as);

// Hook side: how to report an injected event, or nothing when it is not one of ours. Events
// come back in the order they were injected, so the oldest matching expectation is taken and
// the ones before it, whose events never came, are dropped.
std::optional<TypedAs> TakeTyped(unsigned keycode, bool down);

// The hook turns this on while it is installed.
void SetTypedKeysListening(bool listening);

}  // namespace quendle::keyboard::x11
