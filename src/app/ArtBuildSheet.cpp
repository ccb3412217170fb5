// The art offers' alerts and the build's progress sheet in Qt, and the seams that tie
// the program's ArtBuilds to the shell, its log and the upscaler.
#include "app/ArtBuildSheet.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/AppShell.h"
#include "upscale/NetworkUpscaler.h"

namespace quorvane {

namespace {

// The test switch to the model-free upscaler.
bool scale2xUpscaler(const ArtBuildSheet::Environment& env) { return env("QUORVANE_HD_UPSCALER") == "scale2x"; }

}  // namespace

// The progress sheet's widgets while it shows.
struct ArtBuildSheet::Sheet {
    // Empties itself when Qt deletes the dialog. The plain pointers below belong to children of
    // that dialog, so they may be used only while this one is set.
    QPointer<QDialog> dialog;
    QLabel* message = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* label = nullptr;
};

// The seams capture this, so the object has to stay at one address and outlive builds_. The shell
// must not be null here. It is held only weakly afterwards, so each later use locks it and has an
// answer for when it is gone.
ArtBuildSheet::ArtBuildSheet(QWidget& window, SettingsStore& store, const std::filesystem::path& supportArt,
                             std::shared_ptr<AppShell> shell, std::shared_ptr<HostLog> log, Environment env)
    : window_(window), shell_(shell), log_(std::move(log)), env_(std::move(env)), sheet_(std::make_unique<Sheet>()) {
    const std::optional<std::string> packFolder = env_("QUORVANE_HD_PACK");
    // A variable that is set but empty counts as unset, so it falls back to supportArt.
    const std::filesystem::path art = packFolder && !packFolder->empty() ? std::filesystem::path(*packFolder) : supportArt;
    ArtBuilds::Seams seams;
    seams.ask = [this](const ArtAlert& alert) { return ask(alert); };
    // From the build's thread too: queued to the window's (the main) thread.
    QPointer<QWidget> target(&window_);
    // Queued even when called on the main thread, so the work runs after the caller has returned
    // to the event loop. With the window gone the work is dropped.
    seams.post = [target](std::function<void()> work) {
        if (target) QMetaObject::invokeMethod(target.data(), [work] { work(); }, Qt::QueuedConnection);
    };
    seams.note = [this](const std::string& note) {
        log_->info("art", note);
        if (const auto s = shell_.lock()) s->playLog().note(note);
    };
    seams.endedUnexpectedly = [this] {
        const auto s = shell_.lock();
        return s && s->playLog().previousEndedUnexpectedly();
    };
    // The error code keeps exists from throwing on an unreadable folder, which then reads as
    // having no model.
    seams.hasModel = [this] {
        if (scale2xUpscaler(env_) || env_("QUORVANE_HD_MODEL")) return true;
        std::error_code ignored;
        return std::filesystem::exists(NetworkUpscaler::defaultFolder() / "model.json", ignored);
    };
    // The scale2x choice is read once, here, and kept by value, while hasModel asks the
    // environment on each call.
    seams.loadUpscaler = [scale2x = scale2xUpscaler(env_)]() -> std::unique_ptr<Upscaler> {
        if (scale2x) return std::make_unique<Scale2xUpscaler>();
        return NetworkUpscaler::load(NetworkUpscaler::defaultFolder());
    };
    seams.showScale = [this](int scale) {
        if (const auto s = shell_.lock()) s->setArtScale(scale);
    };
    seams.changed = [this] { refresh(); };
    seams.sheetAttached = [this] { return otherSheetUp(); };
    seams.levelName = [this]() -> std::optional<std::string> {
        const auto s = shell_.lock();
        if (!s || !s->host().session) return std::nullopt;
        return s->host().session->world->level;
    };
    seams.env = env_;
    builds_ = std::make_unique<ArtBuilds>(store, art, std::move(seams));
    // The shell gets a plain pointer and no ownership, so the destructor has to take it back
    // before builds_ goes.
    shell->setArt(builds_.get());
}

ArtBuildSheet::~ArtBuildSheet() {
    if (sheet_->dialog) {
        // Without this, taking the dialog down could run the finished handler, which uses sheet_
        // and builds_ in the middle of teardown.
        QObject::disconnect(sheet_->dialog.data(), &QDialog::finished, nullptr, nullptr);
        delete sheet_->dialog.data();
    }
    // The shell lets go first, so it never holds a pointer to destroyed builds. The builds go
    // next, while the members their seams use still exist.
    if (const auto s = shell_.lock()) s->setArt(nullptr);
    builds_.reset();
}

bool ArtBuildSheet::otherSheetUp() const {
    QWidget* modal = QApplication::activeModalWidget();
    // The progress sheet itself doesn't count as another sheet.
    return modal && modal != sheet_->dialog.data();
}

// Returns the index of the clicked button in alert.buttons, or nullopt when the click matches none
// of them. With three buttons, 0 and 1 accept and 2 declines; a single button accepts.
std::optional<size_t> ArtBuildSheet::ask(const ArtAlert& alert) {
    QMessageBox box(QMessageBox::Information, QString::fromStdString(alert.message),
                    QString::fromStdString(alert.message), QMessageBox::NoButton, &window_);
    box.setInformativeText(QString::fromStdString(alert.informative));
    std::vector<QAbstractButton*> buttons;
    for (size_t i = 0; i < alert.buttons.size(); ++i) {
        const QString title = QString::fromStdString(alert.buttons[i]);
        // The last of several buttons ("Not Now") declines.
        const bool decline = alert.buttons.size() > 1 && i + 1 == alert.buttons.size();
        QPushButton* button = box.addButton(title, decline ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        if (i == 0) box.setDefaultButton(button);
        buttons.push_back(button);
    }
    // A sheet on the window unless another one is up.
    box.setWindowModality(QApplication::activeModalWidget() ? Qt::ApplicationModal : Qt::WindowModal);
    // Blocks in a nested event loop, so queued work, including posts from the build, can still run
    // while the alert waits.
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return i;
    return std::nullopt;
}

// Compares what the builds want with what is on screen, then opens, closes or updates to match.
// Repeated calls without a change only rewrite the same texts. builds_ must already be set.
void ArtBuildSheet::refresh() {
    ArtBuilds& b = *builds_;
    Sheet& sheet = *sheet_;
    if (b.sheetOpen() && !sheet.dialog) {
        auto* dialog = new QDialog(&window_);
        // Closing frees the dialog together with its child widgets, so each opening builds a new
        // set.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setWindowTitle("High-Resolution Art");
        auto* layout = new QVBoxLayout(dialog);
        sheet.message = new QLabel(dialog);
        QFont bold = sheet.message->font();
        bold.setBold(true);
        sheet.message->setFont(bold);
        auto* informative = new QLabel(
            "The art is made on this computer, so the game stays smooth while it builds. Play now and it carries on "
            "in the background; rooms switch to the new art as they’re ready.",
            dialog);
        informative->setWordWrap(true);
        informative->setFixedWidth(320);
        sheet.bar = new QProgressBar(dialog);
        sheet.bar->setRange(0, 100);
        sheet.bar->setFixedWidth(312);
        sheet.label = new QLabel(dialog);
        sheet.label->setWordWrap(true);
        sheet.label->setEnabled(false);  // the secondary text colour
        QFont small = sheet.label->font();
        // A 10 point font becomes 8.5 points.
        small.setPointSizeF(small.pointSizeF() * 0.85);
        sheet.label->setFont(small);
        auto* buttons = new QDialogButtonBox(dialog);
        QPushButton* play = buttons->addButton("Play Now", QDialogButtonBox::AcceptRole);
        play->setDefault(true);
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        for (QWidget* w : {static_cast<QWidget*>(sheet.message), static_cast<QWidget*>(informative),
                           static_cast<QWidget*>(sheet.bar), static_cast<QWidget*>(sheet.label),
                           static_cast<QWidget*>(buttons)}) {
            layout->addWidget(w);
        }
        // Closed by "Play Now" (or Escape): the builds learn it; play resumes.
        QObject::connect(dialog, &QDialog::finished, dialog, [this] {
            // Cleared before the builds are told, so a refresh set off by that call doesn't find a
            // dialog to close again.
            sheet_->dialog = nullptr;
            builds_->closeBuildSheet();
        });
        sheet.dialog = dialog;
        // Returns at once, unlike exec, so the texts and the bar are filled in below during the
        // same call.
        dialog->open();
    }
    if (!b.sheetOpen() && sheet.dialog) {
        QDialog* dialog = sheet.dialog.data();
        // Closing a visible dialog emits finished, so the handler above runs inside close and
        // calls closeBuildSheet even though the builds have already closed the sheet. Clearing the
        // pointer first keeps a nested refresh from closing twice.
        sheet.dialog = nullptr;
        dialog->close();
    }
    if (sheet.dialog) {
        sheet.message->setText(QString::fromStdString(b.sheetMessage()));
        sheet.label->setText(QString::fromStdString(b.sheetLabel()));
        // Indeterminate while the upscaler gets ready.
        if (b.preparing()) {
            sheet.bar->setRange(0, 0);
        } else {
            // The range has to be restored before the value is set, because the busy state leaves
            // it at 0 to 0. After that a buildPercent of 40 fills 40 percent of the bar.
            sheet.bar->setRange(0, 100);
            sheet.bar->setValue(b.buildPercent());
        }
    }
    // Asks the builds afresh, since the steps above can run handlers that change the answer.
    if (const auto s = shell_.lock()) s->setBuildSheetOpen(b.sheetOpen());
}

}  // namespace quorvane
