// The shell's controls window and help window (Qt Widgets), and the about panel. The
// logic of both lives in the host layer (ControlsModel, HelpPage); these classes only
// show it and hand it the window's events.
#pragma once

#include <QPushButton>
#include <QTextBrowser>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/monitor/SettingsStore.h"
#include "host/ControlsModel.h"
#include "host/HelpPage.h"

namespace quorvane {

// The controls window: a grid of slot buttons, one row per control under group
// headings, a note and "Restore Defaults". While a slot waits for input the window's
// own event filter sees every key event of the application first and hands it to the
// model; a consumed event goes no further. Made on first use and kept for the run;
// closing only hides it.
class ControlsWindow final : public QWidget {
public:
    struct Hooks {
        KeyNames::Layout layout;                         // the current keyboard layout
        std::function<std::string(PadButton)> padLabel;  // the controller's name of a button
        std::function<void()> closed;                    // the window was closed (hidden)
    };

    ControlsWindow(ControlsModel& model, SettingsStore& store, Hooks hooks);
    ~ControlsWindow() override;

    // Shows the window (centred the first time its frame is not stored) in front.
    void present();
    void refresh();
    // The slot buttons of a control: key slot 0, key slot 1, controller slot.
    const std::vector<QPushButton*>& buttons(const std::string& id) { return buttons_[id]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildContent();

    ControlsModel& model_;
    SettingsStore& store_;
    Hooks hooks_;
    std::map<std::string, std::vector<QPushButton*>> buttons_;
    bool placed_ = false;
};

// The help window: one read-only page of headings, paragraphs and the current keys,
// rebuilt every time it is shown.
class HelpWindow final : public QWidget {
public:
    explicit HelpWindow(SettingsStore& store);
    // Replaces the page, scrolls to its top, centres the window when it was not
    // visible, and brings it to the front.
    void show(const std::vector<HelpBlock>& page);
    QTextBrowser* text() { return text_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SettingsStore& store_;
    QTextBrowser* text_;
};

// The about panel over `parent`: name, version, build detail and credits.
void showAboutPanel(QWidget* parent, const AboutPanel& about);

}  // namespace quorvane
