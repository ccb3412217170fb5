// Game-controller bindings: the controller's direction input always drives the eight
// movement controls, one at a time by compass sector; its twelve buttons can each be
// bound to one of the other controls of the key-bindings table. Stored as a map from
// control id to the button's name.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// In declaration order, which is also the order polls are compared in.
enum class PadButton {
    a, b, x, y, leftShoulder, rightShoulder, leftTrigger, rightTrigger, leftStick, rightStick, menu, options
};

inline constexpr std::array<PadButton, 12> allPadButtons{
    PadButton::a,           PadButton::b,            PadButton::x,          PadButton::y,
    PadButton::leftShoulder, PadButton::rightShoulder, PadButton::leftTrigger, PadButton::rightTrigger,
    PadButton::leftStick,   PadButton::rightStick,   PadButton::menu,       PadButton::options};

// The stored name ("a", "leftShoulder", ...).
std::string_view rawValue(PadButton button);
// The button of a stored name; exactly the twelve names, case-sensitive.
std::optional<PadButton> padButton(std::string_view rawValue);
// The name shown to the user ("A", "Left Shoulder", "Left Stick Press", ...).
std::string_view title(PadButton button);

// The kinds of controller whose buttons carry labels of their own. The face buttons go
// by position, as the controller library reports them (`a` the bottom one, `b` the
// right, `x` the left, `y` the top), except on Nintendo's controllers, whose library
// reports them by their printed letters; `menu` is the start button, `options` the
// back or select button.
enum class PadFamily { xbox360, xboxOne, playStation3, playStation4, playStation5, nintendoSwitch };

// What a controller of that kind prints on a button ("Cross", "L1", "Options", "ZR" ...).
std::string_view label(PadFamily family, PadButton button);

class PadBindings {
public:
    // The stored form: control id to button name.
    using PropertyList = std::map<std::string, std::string>;

    // The movement controls in compass order from straight up, clockwise. They never
    // hold a button.
    static const std::array<std::string, 8>& directions();
    // Deflections below this are no direction (the stick's full travel is 1).
    static constexpr double deadZone = 0.35;

    // The default bindings (11 buttons; the left trigger is free).
    PadBindings();
    // No bindings at all, then the stored entries in ascending id order; entries with
    // an unknown button name, an unknown control or a movement control are skipped.
    // Two controls claiming one button: the one sorting last keeps it.
    explicit PadBindings(const PropertyList& list);
    PropertyList propertyList() const;

    std::optional<PadButton> button(const std::string& id) const;
    // The control id that holds the button.
    std::optional<std::string> control(PadButton button) const;
    // Gives the button to the control (taking it from any other); none unbinds the
    // control. Unknown controls and movement controls are left alone.
    void bind(std::optional<PadButton> button, const std::string& id);

    // The movement control for a direction position (x right, y up, each in -1...1);
    // none inside the dead zone.
    static std::optional<std::string> direction(double x, double y);

    const std::map<std::string, PadButton>& buttons() const { return buttons_; }
    bool operator==(const PadBindings&) const = default;

private:
    struct Empty {};
    explicit PadBindings(Empty) {}
    std::map<std::string, PadButton> buttons_;
};

}  // namespace quorvane
