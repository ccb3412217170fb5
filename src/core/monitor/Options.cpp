// The options dialog: construction from the game folder, the label texts, opening,
// the pointer and keys, the control table and its highlight, and `activate` with every
// action text. The pages themselves are in OptionsPages.cpp.
#include "core/monitor/Options.h"

#include "core/script/ScriptTokeniser.h"
#include "core/script/ScriptTokens.h"
#include "core/text/Decimal.h"

namespace quorvane {

namespace {

// The text has to be longer than the tail, so a name that is nothing but the tail does not count.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool startsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// Python's str.strip() over Latin-1 bytes.
std::string stripped(const std::string& bytes) {
    const ByteView view = pyStrip(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return std::string(reinterpret_cast<const char*>(view.data()), view.size());
}

// The variant of a PIMM value for a language, over Latin-1 bytes: after "/<letter>",
// else after "/E", else without a leading two-character marker; cut at the next "/"
// and trimmed. Empty pieces count here.
std::string pimmVariant(const std::string& value, const std::string& language) {
    // With language F, "/EExit/FQuitter" gives "Quitter"; with a language that has no variant
    // there it gives "Exit". A value without markers is kept up to its first slash.
    std::string chosen = value;
    const std::string own = "/" + language;
    if (const size_t at = value.find(own); at != std::string::npos) {
        chosen = value.substr(at + own.size());
    } else if (const size_t english = value.find("/E"); english != std::string::npos) {
        chosen = value.substr(english + 2);
    } else if (!value.empty() && value.front() == '/') {
        // The limit covers a value that is a lone slash, which becomes empty.
        chosen = value.substr(std::min<size_t>(2, value.size()));
    }
    return stripped(chosen.substr(0, chosen.find('/')));
}

}  // namespace

// Controls with an on and an off state. highlight and unhighlight treat them apart from plain
// buttons, so that moving the pointer does not lose the state.
const std::set<std::string>& Options::toggles() {
    static const std::set<std::string> names{"SFXX", "MSCX", "SBTX"};
    return names;
}

// Leads from asset names to the action texts that act compares with. Several assets may share one
// text, as ACAX and LCAX both mean CANCEL.
const std::map<std::string, std::string>& Options::controlNames() {
    static const std::map<std::string, std::string> names{
        {"EZYX", "EASY"},   {"MEDX", "MEDIUM"},    {"HRDX", "HARD"},      {"AOKX", "OK"},     {"ACAX", "CANCEL"},
        {"LCAX", "CANCEL"}, {"YESX", "YES"},       {"NOOX", "NO"},        {"SFPX", "SFX+"},   {"EXTX", "EXIT"},
        {"SFMX", "SFX-"},   {"MSPX", "MUSIC+"},    {"MSMX", "MUSIC-"},    {"CRDX", "CREDITS"}, {"AUDX", "AUDIO"},
        {"LODX", "LOAD"},   {"SAVX", "SAVE"},      {"GMAX", "GAMMA"},     {"RETX", "RETURN"}, {"LNWX", "NEW"},
        {"DETX", "DETAIL"}, {"GMPX", "GAMMA+"},    {"GMMX", "GAMMA-"},    {"SFXX", "SFX"},    {"MSCX", "MUSIC"},
        {"SBTX", "SUBTITLES"}, {"LLFX", "LEFT"},   {"LRTX", "RIGHT"},     {"LOKX", "OK"},
    };
    return names;
}

// The settings must not be null, as the initialisers read them. They go through this->settings
// because the parameter of the same name has already been moved from. Members are initialised in
// the order the class declares them, so settings has to be declared before the values read from
// it. The monitor may be null.
Options::Options(std::shared_ptr<MonitorScreen> monitor, std::shared_ptr<Settings> settings, int64_t difficultyChoice,
                 std::function<bool(int64_t)> slotUsed, std::function<void(int64_t, int64_t)> applyAudio,
                 std::function<void(int64_t)> applyGamma)
    : monitor(std::move(monitor)),
      slotUsed(std::move(slotUsed)),
      difficultyChoice(std::clamp<int64_t>(difficultyChoice, 0, 2)),
      settings(std::move(settings)),
      language(this->settings->language),
      sfx(this->settings->sound),
      music(this->settings->music),
      gamma(this->settings->gamma),
      saved{sfx, music},
      subtitles(this->settings->subtitles),
      applyAudio(std::move(applyAudio)),
      applyGamma(std::move(applyGamma)) {
    if (this->monitor) {
        this->monitor->setLanguage(language);
        this->monitor->translucentKinds = {'X'};
    }
}

// Builds the dialog, then its labels, fonts and credits, and attaches it last. The callbacks need
// a shared pointer to the dialog, so the constructor cannot set them itself.
std::shared_ptr<Options> Options::make(const GameFolder& game, int64_t difficulty, std::shared_ptr<Settings> settings,
                                       std::function<void(int64_t, int64_t)> applyAudio,
                                       std::function<void(int64_t)> applyGamma,
                                       std::function<bool(int64_t)> slotUsed, FontSource fonts) {
    auto dialog = std::make_shared<Options>(MonitorScreen::open("OPTS", game), std::move(settings), difficulty,
                                            std::move(slotUsed), std::move(applyAudio), std::move(applyGamma));
    dialog->strings = pimmStrings(game, dialog->language);
    if (!fonts) {
        // The loader keeps its own copy of the game folder, as it is handed to the screen and can
        // be called after this function has returned.
        fonts = [game](const std::string& path) { return std::make_shared<const CaptionFont>(CaptionFont::load(game, path)); };
    }
    if (dialog->monitor) dialog->monitor->fontSource = fonts;
    try {
        dialog->creditsFont = fonts("DATA/1.FNT");
    } catch (const std::exception&) {
        dialog->creditsFont.reset();  // the credits then draw nothing
    }
    Bytes text;
    // Turns the text back into one byte per character, keeping the low eight bits of each code
    // point. Missing credits count as empty text.
    for (const char32_t c : codePoints(dialog->monitor->textRecords("CREDITS").value_or(std::string()))) {
        text.push_back(uint8_t(c & 0xFF));
    }
    dialog->creditsLines = splitCredits(text);
    attach(dialog);
    return dialog;
}

// Hands the screen its callbacks into the dialog. The dialog owns the screen, so the callbacks
// hold the dialog only weakly; strong pointers would form a cycle and neither would be freed. Once
// the dialog is gone they do nothing and report false or an empty list.
void Options::attach(const std::shared_ptr<Options>& dialog) {
    if (!dialog || !dialog->monitor) return;
    const std::weak_ptr<Options> held = dialog;
    MonitorScreen& screen = *dialog->monitor;
    screen.pressAction = [held]() {
        const std::shared_ptr<Options> d = held.lock();
        return d && d->pressControl();
    };
    screen.releaseAction = [held]() {
        const std::shared_ptr<Options> d = held.lock();
        return d && d->releaseControl();
    };
    screen.buttonsProvider = [held]() {
        const std::shared_ptr<Options> d = held.lock();
        return d ? d->focusList() : std::vector<std::string>{};
    };
    screen.hoverOverride = [held]() {
        if (const std::shared_ptr<Options> d = held.lock()) d->hover();
    };
}

std::map<std::string, std::string> Options::pimmStrings(const GameFolder& game, const std::string& language) {
    return pimmStrings(game.read("SCRIPT/PIMM.SCP"), language);
}

// Collects the labels by key, each already reduced to the text for one language. If a key occurs
// twice, the later one wins. For language F, <EXITSTR = "/EExit/FQuitter"> stores "Quitter" under
// EXITSTR.
std::map<std::string, std::string> Options::pimmStrings(ByteView file, const std::string& language) {
    using ScriptTokens::isIdentifier;
    using ScriptTokens::isWhitespace;
    // Every <KEY = "value">, scanned as the pattern <\s*(\w+)\s*=\s*"([^"]*)" would
    // find them: its parts cannot overlap, so one pass from each "<" decides a match.
    std::map<std::string, std::string> found;
    const size_t n = file.size();
    size_t from = 0;
    while (from < n) {
        if (file[from] != '<') {
            ++from;
            continue;
        }
        size_t i = from + 1;
        while (i < n && isWhitespace(file[i])) ++i;
        const size_t keyStart = i;
        while (i < n && isIdentifier(file[i])) ++i;
        const size_t keyEnd = i;
        while (i < n && isWhitespace(file[i])) ++i;
        // A key needs at least one character, and the equals sign has to follow it with nothing
        // but white space between.
        bool matched = keyEnd > keyStart && i < n && file[i] == '=';
        size_t valueStart = 0;
        size_t valueEnd = 0;
        if (matched) {
            ++i;
            while (i < n && isWhitespace(file[i])) ++i;
            matched = i < n && file[i] == '"';
            valueStart = i + 1;
            // Only a quote ends the value, so it may run over several lines. Reaching the end of
            // the file without one means no match.
            valueEnd = valueStart;
            while (matched && valueEnd < n && file[valueEnd] != '"') ++valueEnd;
            matched = matched && valueEnd < n;
        }
        if (!matched) {
            // After a failed match the scan moves on by a single byte, so another "<" inside the
            // rejected stretch can still start a match.
            ++from;
            continue;
        }
        const std::string key(reinterpret_cast<const char*>(file.data()) + keyStart, keyEnd - keyStart);
        const std::string value(reinterpret_cast<const char*>(file.data()) + valueStart, valueEnd - valueStart);
        const std::string chosen = pimmVariant(value, language);
        found[latin1String(ByteView(reinterpret_cast<const uint8_t*>(key.data()), key.size()))] =
            latin1String(ByteView(reinterpret_cast<const uint8_t*>(chosen.data()), chosen.size()));
        // Continuing after the closing quote keeps a "<" inside a value from starting a match.
        // Nothing is required to follow the quote.
        from = valueEnd + 1;
    }
    return found;
}

// The order here is the order in which labelProblems names missing labels.
const std::vector<std::string>& Options::labelKeys() {
    static const std::vector<std::string> keys{
        "EXITSTR",      "CREDITSSTR",  "LOADSTR",      "AUDIOSTR",      "GAMMACORRECTIONSTR", "SAVESTR",
        "GAMESTR",      "LEVELEASYSTR", "LEVELMEDSTR", "LEVELHARDSTR",  "SFXSTR",             "MUSICSTR",
        "OKSTR",        "CANCELSTR",   "NEWSTR",       "YESSTR",        "NOSTR",              "QEXITTODOSSTR",
        "QRETURNTOGAMESTR", "QLOADGAMESTR", "QNEWGAMESTR", "QSAVEGAMESTR", "QSAVEOVERSTR"};
    return keys;
}

// Gives no message when every label is present, otherwise exactly one. An empty label counts as
// present, since only the keys are checked.
std::vector<std::string> Options::labelProblems(const std::map<std::string, std::string>& strings) {
    std::vector<std::string> missing;
    for (const std::string& key : labelKeys()) {
        if (!strings.contains(key)) missing.push_back(key);
    }
    if (missing.empty()) return {};
    // When all labels are missing, the message names just the first and the last instead of the
    // whole list.
    if (missing.size() == labelKeys().size()) {
        return {"SCRIPT/PIMM.SCP holds none of the labels (" + labelKeys().front() + " ... " + labelKeys().back() +
                "): the buttons keep the screen's own text"};
    }
    std::string list;
    for (const std::string& key : missing) list += (list.empty() ? "" : ", ") + key;
    return {"SCRIPT/PIMM.SCP has no label " + list + ": those buttons keep the screen's own text"};
}

// --- Opening and input ---

std::optional<std::string> Options::open(int64_t flagWord) {
    // Clears what an earlier opening left behind, so the same dialog can be opened again. The
    // flags are kept because they later decide where leaving a page leads and which choices are
    // refused.
    flags = flagWord;
    closed = false;
    lastAction.reset();
    hovered.reset();
    creditsMode = (flags & credits) != 0;
    resumed = false;
    // Several flags may be set at once, and the first branch that matches picks the page. The
    // default flag therefore beats all others, and a word with none of these flags opens the main
    // page.
    if ((flags & defaultFlag) != 0) {
        main();
    } else if ((flags & load) != 0) {
        slots("load");
    } else if ((flags & save) != 0) {
        slots("save");
    } else if ((flags & credits) != 0) {
        creditsScreen();
    } else if ((flags & audio) != 0) {
        audioScreen();
    } else if ((flags & (level | test | newGame | difficulty)) != 0) {
        difficultyScreen();
    } else if ((flags & exit) != 0) {
        confirm(0, "exit");
    } else {
        main();
    }
    // Opening is not an action, so there is no action text to return.
    return std::nullopt;
}

// Escape is the only key handled, in any letter case. It is ignored while input is off, after
// closing, and on the credits during their lockout.
std::optional<std::string> Options::key(const std::string& name) {
    if (!inputEnabled() || closed) return std::nullopt;
    if (screen == "credits" && creditsLockout) return std::nullopt;
    if (pyUpper(name) != "ESCAPE") return std::nullopt;
    // When a reload is required, Escape must not close the dialog as rightClick could. It switches
    // between the question about exiting and the main page.
    if ((flags & mustReload) != 0) {
        if (screen == "confirm") {
            main();
        } else {
            confirm(0, "exit");
        }
        return std::nullopt;
    }
    return rightClick();
}

std::optional<std::string> Options::rightClick() {
    if (closed || !inputEnabled()) return std::nullopt;
    // While this is set, close shuts the dialog instead of returning to an earlier page. It has to
    // be cleared again afterwards, or later button clicks would do the same.
    escaping = true;
    // The main page knows RETURN, the others CANCEL. The audio and gamma pages call leave
    // directly, so they can still go back to the main page, and the difficulty page ignores
    // CANCEL.
    const std::optional<std::string> result = activate(screen == "main" ? "RETURN" : "CANCEL");
    escaping = false;
    return result;
}

std::optional<std::string> Options::pointerMove(int64_t x, int64_t y) {
    // With input off nothing moves, and the return value is still the control found by the last
    // hover.
    if (monitor && monitor->inputEnabled) {
        monitor->mouseMoved = true;
        // A move by the player ends any glide of the pointer that is under way.
        monitor->glide.reset();
        if (monitor->pointerState == 0) {
            // Keeps the pointer within x 0 to 319 and y 14 to 199, so a move to (400, 5) ends at
            // (319, 14).
            monitor->pointer = ScreenPoint{std::clamp<int64_t>(x, 0, 319), std::clamp<int64_t>(y, 14, 199)};
            hover();
        }
    }
    return hovered;
}

// Moves the pointer and activates the control found there in one step, without a press and
// release. The action text is returned directly and not put in the queue.
std::optional<std::string> Options::click(int64_t x, int64_t y) {
    const std::optional<std::string> under = pointerMove(x, y);
    if (!under) return std::nullopt;
    for (const Control& c : controls) {
        if (c.asset == *under) return activate(c.semantic);
    }
    return std::nullopt;
}

void Options::mouseDown() {
    if (monitor) monitor->mouseDown();
}

void Options::mouseUp() {
    if (monitor) monitor->mouseUp();
}

std::vector<std::string> Options::update() {
    if (monitor) monitor->update();
    if (screen == "credits" && !closed) creditsUpdate();
    std::vector<std::string> taken;
    // The swap leaves the queue empty, so each action queued by releaseControl is handed out once.
    taken.swap(queued);
    return taken;
}

// --- Controls, hover and highlight ---

std::shared_ptr<MonitorScreen::Element> Options::element(const std::string& name) const {
    return monitor ? monitor->element(name) : nullptr;
}

std::optional<std::string> Options::control(int64_t x, int64_t y) const {
    // Searches from the back, so where controls overlap the last one in the table wins. Inactive
    // ones are passed over.
    for (auto c = controls.rbegin(); c != controls.rend(); ++c) {
        const std::shared_ptr<MonitorScreen::Element> e = element(c->asset);
        if (e && e->active && e->hit(x, y)) return c->asset;
    }
    return std::nullopt;
}

// Refreshes both the control under the pointer and the highlight. A closed dialog has no hovered
// control, and highlight then changes nothing.
void Options::hover() {
    if (closed || !monitor) {
        hovered.reset();
    } else {
        hovered = control(monitor->pointer.x, monitor->pointer.y);
    }
    highlight();
}

void Options::unhighlight(const std::string& name) {
    const std::shared_ptr<MonitorScreen::Element> e = element(name);
    if (!e) return;
    // Plain buttons go back to frame 1. Toggles go from 2 to 1 when off and from 4 to 3 when on,
    // and any other frame of a toggle is left alone.
    if (toggles().count(name) == 0) {
        monitor->setControlState(name, 1);
    } else if (e->frame == 2) {
        monitor->setControlState(name, 1);
    } else if (e->frame == 4) {
        monitor->setControlState(name, 3);
    }
}

void Options::highlight() {
    if (closed || !monitor) return;
    std::vector<std::string> candidates;
    for (const Control& c : controls) {
        const std::shared_ptr<MonitorScreen::Element> e = element(c.asset);
        // Controls at frame 0 or 5 take no part in the highlight, even while active.
        if (e && e->active && e->frame != 0 && e->frame != 5) candidates.push_back(c.asset);
    }
    if (candidates.empty()) return;
    // The focus may name a control that is no longer a candidate, for example one from another
    // page; the first candidate then takes over.
    if (!monitor->focus || std::find(candidates.begin(), candidates.end(), *monitor->focus) == candidates.end()) {
        monitor->focus = candidates.front();
    }
    // Done before looking under the pointer, so the highlight also goes out when the pointer
    // leaves all controls. The focus itself stays where it was.
    unhighlight(*monitor->focus);
    std::optional<std::string> under;
    for (const std::string& name : candidates) {
        const std::shared_ptr<MonitorScreen::Element> e = element(name);
        if (e->active && e->hit(monitor->pointer.x, monitor->pointer.y)) {
            under = name;
            break;
        }
    }
    if (!under) return;
    for (const std::string& name : candidates) unhighlight(name);
    const int64_t frame = element(*under)->frame;
    // Frames 3 and 4 both mean that a toggle is on. It is then lit with 4, while everything else
    // gets 2.
    const bool selectedToggle = toggles().count(*under) != 0 && (frame == 3 || frame == 4);
    monitor->setControlState(*under, selectedToggle ? 4 : 2);
    monitor->focus = under;
}

// Unlike the candidates in highlight, this takes every active control whatever its frame, in table
// order.
std::vector<std::string> Options::focusList() const {
    std::vector<std::string> names;
    for (const Control& c : controls) {
        const std::shared_ptr<MonitorScreen::Element> e = element(c.asset);
        if (e && e->active) names.push_back(c.asset);
    }
    return names;
}

// Only remembers which control was pressed; the action waits for releaseControl. The result tells
// whether a control was under the pointer.
bool Options::pressControl() {
    if (closed || !monitor) {
        pressedControl.reset();
    } else {
        pressedControl = control(monitor->pointer.x, monitor->pointer.y);
    }
    return pressedControl.has_value();
}

bool Options::releaseControl() {
    std::optional<std::string> pressed;
    // Taking the remembered control out first means one press can act only once, even if the
    // release is rejected below.
    pressed.swap(pressedControl);
    if (!pressed || closed || !monitor) return false;
    const std::optional<std::string> under = control(monitor->pointer.x, monitor->pointer.y);
    // The release counts only over the control that was pressed, so a player can still back out by
    // moving away.
    if (!under || *under != *pressed) return false;
    for (const Control& c : controls) {
        if (c.asset != *under) continue;
        // Activating may open another page and change the table of controls, so the loop returns
        // right after it. An action text is queued for update to hand out; merely opening a page
        // gives none, and the result is then false.
        const std::optional<std::string> action = activate(c.semantic);
        if (action) queued.push_back(*action);
        return action.has_value();
    }
    return false;
}

// --- activate ---

std::optional<std::string> Options::activate(const std::string& name) {
    // Brings the different spellings of a control to one action text: "exit_button" and "EXTX"
    // both become EXIT. Names not in the table pass through in upper case.
    std::string control = pyUpper(name);
    if (endsWith(control, "_BUTTON")) control.resize(control.size() - 7);
    if (const auto found = controlNames().find(control); found != controlNames().end()) {
        control = found->second;
    } else if (control.size() == 4 && control[0] == 'S' && control[1] == 'E' && control[3] == 'X' &&
               control[2] >= '0' && control[2] <= '9') {
        // SE3X becomes SLOT3. SE0X becomes SLOT0, which act ignores because slots run from 1 to 9.
        control = std::string("SLOT") + control[2];
    }
    // Cleared before the check for a closed dialog, so an activation that is refused leaves no old
    // action behind.
    lastAction.reset();
    if (closed || !screen) return std::nullopt;
    const std::optional<std::string> result = act(control);
    lastAction = result;
    return result;
}

std::optional<std::string> Options::act(const std::string& control) {
    // This refers to the current page's name and changes with it, so a branch that opens another
    // page has to return without testing it again.
    const std::string& page = *screen;
    if (page == "main") {
        if (control == "CREDITS") {
            creditsScreen();
        } else if (control == "AUDIO") {
            audioScreen();
        } else if (control == "EXIT") {
            confirm(0, "exit");
        } else if (control == "RETURN") {
            // When a reload is required, the player cannot return to the game from here and the
            // dialog stays open.
            if ((flags & mustReload) != 0) return std::nullopt;
            closed = true;
            return "return";
        } else if (control == "LOAD") {
            slots("load");
        } else if (control == "SAVE") {
            // The request is dropped without a message if a reload is required or saving is
            // forbidden.
            if ((flags & (mustReload | noSave)) == 0) slots("save");
        } else if (control == "GAMMA") {
            // Starts the page from the stored value.
            gamma = settings->gamma;
            gammaDraw(false);
        }
        return std::nullopt;
    }
    if (page == "load" || page == "save") {
        if (startsWith(control, "SLOT")) {
            const std::optional<int64_t> n = parseDecimal(std::string_view(control).substr(4));
            // A number outside 1 to 9, or text that is no number, leaves the chosen slot as it
            // was.
            if (n && *n >= 1 && *n <= 9) slot = *n;
        } else if (control == "LEFT") {
            // The arrows stop at slots 1 and 9 and do not wrap round.
            slot = std::max<int64_t>(slot - 1, 1);
        } else if (control == "RIGHT") {
            slot = std::min<int64_t>(slot + 1, 9);
        } else if (control == "OK") {
            if (page == "load") {
                confirm(2, "load");
            } else {
                // Question 5 is used when the callback reports the slot as used, otherwise 4.
                // Without a callback every slot counts as free.
                confirm(slotUsed && slotUsed(slot) ? 5 : 4, "save");
            }
            return std::nullopt;
        } else if (control == "NEW" && page == "load") {
            confirm(3, "new");
            return std::nullopt;
        } else if (control == "CANCEL" || control == "ESCAPE") {
            return close("cancel");
        }
        showSlot();
        return std::nullopt;
    }
    if (page == "difficulty") {
        const std::map<std::string, int64_t> choices{{"EASY", 0}, {"MEDIUM", 1}, {"HARD", 2}};
        const auto found = choices.find(control);
        // There is no way to cancel here; anything but the three levels is ignored.
        if (found == choices.end()) return std::nullopt;
        difficultyChoice = found->second;
        // A choice closes the dialog whatever flags it was opened with. MEDIUM returns
        // "difficulty:1".
        closed = true;
        return "difficulty:" + std::to_string(found->second);
    }
    if (page == "audio") {
        // Volume controls are tried first; an empty result means the control was not one of them.
        if (std::optional<std::string> stepped = volumeStep(control)) return stepped;
        if (control == "SUBTITLES") {
            subtitles = !subtitles;
            audioDraw(true);
        } else if (control == "OK") {
            settings->subtitles = subtitles;
            settings->sound = sfx;
            settings->music = music;
            // The accepted volumes become the ones a later CANCEL goes back to.
            saved = Volumes{sfx, music};
            settings->persist();
            if (applyAudio) applyAudio(sfx, music);
            return leave(audioAction());
        } else if (control == "CANCEL") {
            // Each volume step has already been applied, so cancelling must apply the old volumes
            // again and not just restore the numbers.
            sfx = saved.sfx;
            music = saved.music;
            if (applyAudio) applyAudio(sfx, music);
            return leave("cancel");
        }
        return std::nullopt;
    }
    if (page == "gamma") {
        if (control == "GAMMA-" || control == "GAMMA+") {
            // The limits keep steps of ten within 0 to 100: 10 goes down to 0 and 90 up to 100,
            // while 9 and 91 no longer move outwards.
            if (control == "GAMMA-" && gamma > 9) gamma -= 10;
            if (control == "GAMMA+" && gamma < 91) gamma += 10;
            if (applyGamma) applyGamma(gamma);
            gammaDraw(true);
            return "gamma:" + std::to_string(gamma);
        }
        if (control == "OK") {
            // Steps only try a value out; it reaches the settings and is persisted here.
            settings->gamma = gamma;
            settings->persist();
            if (applyGamma) applyGamma(gamma);
            return leave("gamma:" + std::to_string(gamma));
        }
        if (control == "CANCEL") {
            // Undoes the steps already applied by going back to the stored value.
            gamma = settings->gamma;
            if (applyGamma) applyGamma(gamma);
            return leave("cancel");
        }
        return std::nullopt;
    }
    if (page == "credits") {
        if ((control == "RETURN" || control == "CANCEL" || control == "ESCAPE") && !creditsLockout) {
            return close("return");
        }
        return std::nullopt;
    }
    if (page == "confirm") {
        // These two questions were reached from the slot page, so refusing them leads back there,
        // while refusing the others goes through close.
        const bool slotAction = confirmAction == "load" || confirmAction == "save";
        if (control == "YES") {
            closed = true;
            if (confirmAction == "exit") return "exit";
            // Loading slot 3 returns "load:3". The dialog only reports the choice and leaves the
            // work to the caller.
            if (slotAction) return confirmAction + ":" + std::to_string(slot);
            // Any other question ends here, so agreeing to a new game returns "unsupported:new".
            return "unsupported:" + confirmAction;
        }
        if (control == "NO" || control == "CANCEL" || control == "ESCAPE") {
            if (slotAction) {
                slots(confirmAction);
                return std::nullopt;
            }
            return close("cancel");
        }
    }
    return std::nullopt;
}

// Handles the six volume controls and returns nothing for any other. Steps of ten stop at 0 and
// 100.
std::optional<std::string> Options::volumeStep(const std::string& control) {
    if (control == "SFX-") {
        sfx = std::max<int64_t>(sfx - 10, 0);
    } else if (control == "SFX+") {
        sfx = std::min<int64_t>(sfx + 10, 100);
    } else if (control == "SFX") {
        // Switches between silent and full volume without remembering the level: 40 goes to 0, and
        // the next press gives 100.
        sfx = sfx != 0 ? 0 : 100;
    } else if (control == "MUSIC-") {
        music = std::max<int64_t>(music - 10, 0);
    } else if (control == "MUSIC+") {
        music = std::min<int64_t>(music + 10, 100);
    } else if (control == "MUSIC") {
        music = music != 0 ? 0 : 100;
    } else {
        return std::nullopt;
    }
    // Without sound effects the speech goes unheard: subtitles come on.
    if (sfx == 0 && startsWith(control, "SFX")) subtitles = true;
    // The change is applied at once so it can be heard while the page is open. The settings are
    // not touched until OK.
    if (applyAudio) applyAudio(sfx, music);
    audioDraw(true);
    return audioAction();
}

// Sound effects come first, then music: levels 40 and 100 give "audio:40,100".
std::string Options::audioAction() const { return "audio:" + std::to_string(sfx) + "," + std::to_string(music); }

// Escape and the right button end the dialog whatever the flags say; a button on the page goes
// through leave and may only go back a page.
std::optional<std::string> Options::close(const std::string& action) {
    if (!escaping) return leave(action);
    closed = true;
    lastAction = action;
    return action;
}

// Where a finished page leads depends on how the dialog was opened: to the main page with the
// default flag, to the question about exiting if a reload is required, otherwise out of the
// dialog. The default flag is tested first and wins when both are set. The action is reported in
// all three cases.
std::optional<std::string> Options::leave(const std::string& action) {
    if ((flags & defaultFlag) != 0) {
        main();
    } else if ((flags & mustReload) != 0) {
        confirm(0, "exit");
    } else {
        closed = true;
    }
    lastAction = action;
    return action;
}

}  // namespace quorvane
