// Reading keymaps with xkbcommon (and its X11 half for the server's own keymap).
#include "app/KeyboardLayout.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace quorvane {

// Turns Linux key codes into the text a keymap gives them. The two factories obtain a keymap, from
// the X server or from layout names, and return null on failure; on success they hand their
// context and keymap references to this constructor, which owns them from then on. print() looks
// keys up in the state made here, which is never fed key events and so has no modifier held.
KeyboardLayout::KeyboardLayout(xkb_context* context, xkb_keymap* keymap)
    : context_(context), keymap_(keymap), state_(xkb_state_new(keymap)) {}

// Only the state can be null, since the factories never pass a null keymap or context.
KeyboardLayout::~KeyboardLayout() {
    if (state_) xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

std::unique_ptr<KeyboardLayout> KeyboardLayout::fromX11(void* xcbConnection) {
    auto* connection = static_cast<xcb_connection_t*>(xcbConnection);
    if (!connection) return nullptr;
    // This setup must come before the other xkbcommon X11 calls; the null arguments are results
    // not wanted here.
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return nullptr;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0) return nullptr;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context) return nullptr;
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        // No object owns the context yet, so it is released by hand.
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<KeyboardLayout>(new KeyboardLayout(context, keymap));
}

std::unique_ptr<KeyboardLayout> KeyboardLayout::fromNames(const std::string& layout, const std::string& variant) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context) return nullptr;
    xkb_rule_names names{};
    // A null name makes xkbcommon use its environment variables or built-in default.
    names.layout = layout.empty() ? nullptr : layout.c_str();
    names.variant = variant.empty() ? nullptr : variant.c_str();
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<KeyboardLayout>(new KeyboardLayout(context, keymap));
}

// On a French layout, key code 16 becomes XKB code 24 and gives "a"; on a US one, "q".
std::optional<std::string> KeyboardLayout::print(uint16_t keyCode) const {
    if (!state_) return std::nullopt;
    // XKB key codes are the evdev codes plus 8.
    const xkb_keycode_t key = xkb_keycode_t(keyCode) + 8;
    char text[16];
    const int length = xkb_state_key_get_utf8(state_, key, text, sizeof text);
    // Zero means no text; a length of 16 or more means it was cut to fit the buffer.
    if (length <= 0 || size_t(length) >= sizeof text) return std::nullopt;
    // Control characters (Tab, Return, Escape, Backspace) are no names.
    if (length == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7f)) return std::nullopt;
    return std::string(text, size_t(length));
}

}  // namespace quorvane
