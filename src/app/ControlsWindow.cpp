// The controls window, the help window and the about panel in Qt Widgets.
#include "app/ControlsWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QVBoxLayout>

#include "host/LinuxKeyCodes.h"

namespace quorvane {
namespace {

// Shows the host layer's key bindings, help page and about text in widgets, and feeds key presses
// back into the bindings. A click on a slot button starts a capture in the model; while it lasts,
// the event filter turns key events into model input, and refresh() copies the model's state back
// onto the buttons, which keep no binding state of their own. Both windows restore their frame
// from the settings store when built and write it back on close.
constexpr const char* controlsFrameKey = "ControlsWindow";
constexpr const char* helpFrameKey = "HelpWindow";

// The window's stored frame, or false when none is stored.
bool restoreFrame(QWidget* window, SettingsStore& store, const char* key) {
    // A missing key and data that Qt cannot restore both give false, so the caller treats them
    // alike.
    const auto geometry = store.string(key);
    return geometry && window->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*geometry)));
}

// The geometry is binary, so it is stored as base64 text; restoreFrame() undoes the same steps in
// reverse.
void saveFrame(QWidget* window, SettingsStore& store, const char* key) {
    store.set(SettingsValue(window->saveGeometry().toBase64().toStdString()), key);
}

void centre(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // move() places the frame's corner, not the content's, so the frame is what gets centred. A
    // 790 x 640 frame on a free area of 1920 x 1040 at the origin lands at 565, 200.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

// The secondary label colour of the platform's palette.
QColor secondary(const QWidget* w) { return w->palette().color(QPalette::PlaceholderText); }

// Super+W closes the window, as it closes the main one.
void closeOnSuperW(QWidget* window) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::META | Qt::Key_W), window);
    // close() runs the window's closeEvent(), so this way out stores the frame too.
    QObject::connect(shortcut, &QShortcut::activated, window, [window] { window->close(); });
}

}  // namespace

// The order matters: buildContent() creates the buttons that the closing refresh() fills, and the
// stored frame is applied after resize() so that it wins over the default size. The model and the
// store are held by reference, not owned.
ControlsWindow::ControlsWindow(ControlsModel& model, SettingsStore& store, Hooks hooks)
    : QWidget(nullptr, Qt::Window), model_(model), store_(store), hooks_(std::move(hooks)) {
    setWindowTitle("Controls");
    setMinimumSize(730, 320);
    resize(790, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 20);
    layout->setSpacing(12);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Content wider than the view would be cut off. At the minimum width of 730, the side margins
    // take 40 and the three button columns 450, which leaves 240 for titles, gaps and the vertical
    // scroll bar.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildContent());
    layout->addWidget(scroll, 1);

    auto* note = new QLabel(
        "Click a key, then press the new one. Delete or Backspace clears it; Escape cancels. In combat, the "
        "direction keys attack; hold the kick or punch key with a direction for the other attacks. On a "
        "controller, the left stick and directional pad are the directions; on the game's screens they move the "
        "pointer, A clicks and B goes back.",
        this);
    note->setWordWrap(true);
    QFont small = note->font();
    // Relative to the user's font: 10 points become 8.5.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    note->setFont(small);
    QPalette notePalette = note->palette();
    notePalette.setColor(QPalette::WindowText, secondary(this));
    note->setPalette(notePalette);
    note->setContentsMargins(20, 0, 20, 0);
    layout->addWidget(note);

    auto* restore = new QPushButton("Restore Defaults", this);
    connect(restore, &QPushButton::clicked, this, [this] {
        model_.restoreDefaults();
        refresh();
    });
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 20, 0);
    row->addWidget(restore);
    row->addStretch();
    layout->addLayout(row);

    closeOnSuperW(this);
    // When a frame was restored, present() must not centre the window over it.
    placed_ = restoreFrame(this, store_, controlsFrameKey);
    // The callback holds a bare pointer to this window, so the model must not call it once the
    // window is gone.
    model_.onRefresh = [this] { refresh(); };
    // Every key event of the application passes here first while the window is active.
    qApp->installEventFilter(this);
    refresh();
}

// The model belongs to the shell, which the program ends before its windows: it is
// not touched here.
ControlsWindow::~ControlsWindow() { qApp->removeEventFilter(this); }

// Fills buttons_ as it lays out the rows, so it must run once: a second call would append the same
// slots again. r is the next free grid row throughout.
QWidget* ControlsWindow::buildContent() {
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    grid->setVerticalSpacing(6);
    grid->setHorizontalSpacing(12);
    grid->setContentsMargins(20, 20, 20, 12);
    int r = 0;
    const char* headers[] = {"", "Key", "Alternate", "Controller"};
    for (int c = 0; c < 4; ++c) {
        auto* label = new QLabel(headers[c], content);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, secondary(this));
        label->setPalette(p);
        grid->addWidget(label, r, c);
    }
    ++r;
    for (const ControlRow& row : controlRows()) {
        if (!row.control) {
            auto* heading = new QLabel(QString::fromStdString(row.heading), content);
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            heading->setContentsMargins(0, 10, 0, 0);
            grid->addWidget(heading, r++, 0, 1, 4, Qt::AlignLeading);
            continue;
        }
        const std::string id = row.control->id;
        grid->addWidget(new QLabel(QString::fromStdString(row.control->title), content), r, 0, Qt::AlignLeading);
        // The push order makes a button's index its slot number, which refresh() relies on.
        auto& slots = buttons_[id];
        for (int slot = 0; slot <= ControlsModel::padSlot; ++slot) {
            auto* button = new QPushButton(content);
            button->setFixedWidth(150);
            button->setObjectName(QString::fromStdString(id + "." + std::to_string(slot)));
            // id and slot are captured by value because the click comes long after the loop has
            // ended.
            connect(button, &QPushButton::clicked, this, [this, id, slot] {
                model_.beginCapture(id, slot);
                refresh();
            });
            grid->addWidget(button, r, slot + 1);
            slots.push_back(button);
        }
        ++r;
    }
    // The empty column 4 and the empty row after the last control take the spare space, which
    // keeps the grid packed at the top left.
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(r, 1);
    return content;
}

// Reads all slots again from the model instead of tracking changes, so it can follow any model
// call without knowing what that call altered.
void ControlsWindow::refresh() {
    for (auto& [id, slots] : buttons_) {
        for (int slot = 0; slot < int(slots.size()); ++slot) {
            QPushButton* button = slots[size_t(slot)];
            const auto view = model_.slot(id, slot, hooks_.layout, hooks_.padLabel);
            button->setText(QString::fromStdString(view.title));
            button->setEnabled(view.enabled);
            // Starting from the application's palette drops the highlight or grey that an earlier
            // pass set.
            QPalette p = QApplication::palette(button);
            if (view.capturing) {
                p.setColor(QPalette::Button, p.color(QPalette::Highlight));
                p.setColor(QPalette::ButtonText, p.color(QPalette::HighlightedText));
            } else if (view.empty) {
                p.setColor(QPalette::ButtonText, secondary(this));
            }
            button->setPalette(p);
        }
    }
}

void ControlsWindow::present() {
    // Centring happens before show(), so the window does not jump, and once at most; later calls
    // leave it where the user put it.
    if (!placed_ && !isVisible()) centre(this);
    placed_ = true;
    refresh();
    show();
    raise();
    activateWindow();
    // The keyboard reaches the slots at once: the first one takes the focus.
    if (!focusWidget() && !buttons_.empty()) {
        // The first control comes from the bindings' own order, since the map is sorted by id. Its
        // id must have a row in the grid: an unknown one would give an empty list, on which
        // front() is undefined.
        const auto& first = KeyBindings::controls().front().id;
        buttons_[first].front()->setFocus();
    }
}

// While a slot waits, a press comes first as a ShortcutOverride, which is accepted so that it
// stays a plain key, and then as a KeyPress, which goes to the model. Returning true stops an
// event here; false lets it go on to its widget.
bool ControlsWindow::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    // Only the events of this window's own widgets (the toolkit also offers each key
    // event to the window's platform window first).
    const auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != this || !model_.capturing()) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    ControlsModel::Key k;
    // The scan code names the physical key, so a capture does not depend on the keyboard layout.
    k.usage = LinuxKeyCodes::usageFromXkb(key->nativeScanCode());
    k.press = type != QEvent::KeyRelease;
    k.autoRepeat = key->isAutoRepeat();
    k.menuModifier = key->modifiers().testFlag(Qt::MetaModifier);
    if (type == QEvent::ShortcutOverride) {
        // The window's own shortcuts (Super+W) keep working; any other key is kept from
        // becoming a shortcut while a slot waits.
        if (k.menuModifier) return false;
        event->accept();
        return false;
    }
    const auto outcome = model_.capture(k);
    if (outcome == ControlsModel::Outcome::passed) return QWidget::eventFilter(watched, event);
    if (outcome == ControlsModel::Outcome::refused) QApplication::beep();
    // An ignored or refused key redraws nothing, yet it is still consumed below; otherwise the
    // focused button could take Space as a click.
    if (outcome != ControlsModel::Outcome::ignored && outcome != ControlsModel::Outcome::refused) refresh();
    return true;
}

// ActivationChange arrives on gaining and on losing activation, hence the isActiveWindow() test.
void ControlsWindow::changeEvent(QEvent* event) {
    // The window stopped being the active one: any capture ends.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && model_.capturing()) {
        model_.endCapture();
        refresh();
    }
    QWidget::changeEvent(event);
}

// No refresh() is needed after ending the capture, because present() does one before the next
// show. The hook runs last, when the frame is already stored.
void ControlsWindow::closeEvent(QCloseEvent* event) {
    model_.endCapture();
    saveFrame(this, store_, controlsFrameKey);
    event->accept();
    if (hooks_.closed) hooks_.closed();
}

HelpWindow::HelpWindow(SettingsStore& store) : QWidget(nullptr, Qt::Window), store_(store) {
    setWindowTitle("Quorvane Help");
    setMinimumSize(420, 320);
    resize(560, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    text_ = new QTextBrowser(this);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setReadOnly(true);
    // A clicked link must not replace the page with another document.
    text_->setOpenLinks(false);
    layout->addWidget(text_);
    closeOnSuperW(this);
    // The result is not needed: show() centres a hidden window anyway, so the stored frame serves
    // for its size.
    restoreFrame(this, store_, helpFrameKey);
}

// Font and colours are read anew on each call, so a changed theme counts at the next showing. An
// empty page leaves a blank document.
void HelpWindow::show(const std::vector<HelpBlock>& page) {
    QTextDocument* document = text_->document();
    document->clear();
    // The page's inset: 20 at the sides, 18 above and below.
    document->setDocumentMargin(0);
    QTextFrameFormat inset = document->rootFrame()->frameFormat();
    inset.setLeftMargin(20);
    inset.setRightMargin(20);
    inset.setTopMargin(18);
    inset.setBottomMargin(18);
    document->rootFrame()->setFrameFormat(inset);
    QTextCursor cursor(document);
    const QFont base = font();
    const QColor label = palette().color(QPalette::WindowText);
    const QColor secondaryColour = secondary(this);
    bool first = true;
    for (const HelpBlock& b : page) {
        QTextBlockFormat block;
        QTextCharFormat chars;
        QFont f = base;
        chars.setForeground(label);
        QString text = QString::fromStdString(b.text);
        switch (b.kind) {
        case HelpBlock::Kind::title:
        case HelpBlock::Kind::section:
            f.setBold(true);
            f.setPointSizeF(b.kind == HelpBlock::Kind::title ? 20 : 15);
            // The first block needs no space above it, as the page inset already gives 18.
            block.setTopMargin(first ? 0 : 12);
            block.setBottomMargin(4);
            break;
        case HelpBlock::Kind::text:
            block.setBottomMargin(6);
            break;
        case HelpBlock::Kind::group:
            f.setBold(true);
            chars.setForeground(secondaryColour);
            block.setTopMargin(8);
            block.setBottomMargin(2);
            break;
        case HelpBlock::Kind::control:
            // The keys at one tab stop; wrapped lines start under them.
            block.setTabPositions({QTextOption::Tab(290, QTextOption::LeftTab)});
            text += "\t" + QString::fromStdString(b.keys);
            break;
        }
        chars.setFont(f);
        // A cleared document still has one empty block. The first entry takes it over and later
        // ones add their own, so three entries make three blocks with no blank line on top.
        if (first) cursor.setBlockFormat(block);
        else cursor.insertBlock(block);
        cursor.setBlockCharFormat(chars);
        cursor.insertText(text, chars);
        first = false;
    }
    // The window is reused and may have been left scrolled down.
    text_->moveCursor(QTextCursor::Start);
    text_->verticalScrollBar()->setValue(0);
    if (!isVisible()) centre(this);
    // The qualified name is needed because this class's show(page) hides the one without
    // arguments.
    QWidget::show();
    raise();
    activateWindow();
}

void HelpWindow::closeEvent(QCloseEvent* event) {
    saveFrame(this, store_, helpFrameKey);
    event->accept();
}

// open() returns at once, so the box lives on the heap and deletes itself when closed; about is
// read before that and need not outlive the call.
void showAboutPanel(QWidget* parent, const AboutPanel& about) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle("About " + QString::fromStdString(about.name));
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::RichText);
    // The text is rich text, so a less-than sign in a field would otherwise open a tag. The window
    // title is set unescaped.
    const auto escaped = [](const std::string& s) { return QString::fromStdString(s).toHtmlEscaped(); };
    box->setText("<p style='font-size:large'><b>" + escaped(about.name) + "</b></p><p>Version " +
                 escaped(about.version) + "</p><p>" + escaped(about.buildDetail) +
                 "</p><p align='center' style='font-size:small; color:" + secondary(box).name() + "'>" +
                 escaped(about.credits) + "</p>");
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
}

}  // namespace quorvane
