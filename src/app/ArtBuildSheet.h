// ArtBuildSheet: the desktop shell's high-resolution art in Qt. It makes the program's
// ArtBuilds (the art folder: QUORVANE_HD_PACK, else "HD" in the support folder) and
// answers its seams with the toolkit: the offers as alerts on the window (a sheet when
// none is up, else application-modal), the build's progress sheet (a window-modal
// dialog with the message, a progress bar, a label and "Play Now"), the posts from the
// build's thread to the main thread, and the play log notes. The upscaler is the
// network of the model folder (NetworkUpscaler::defaultFolder); for tests,
// QUORVANE_HD_UPSCALER=scale2x picks the deterministic Scale2x upscaler instead, which
// needs no model files.
//
// Lifecycle: runWindowed makes one after the window and the shell and keeps it until
// the event loop returns; it hands the shell its ArtBuilds and takes it back when it
// goes (stopping and waiting for a running build). Main thread only. Toolkit types stay
// in its source file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/ArtBuilds.h"
#include "host/HostLog.h"

class QWidget;

namespace quorvane {

class AppShell;

class ArtBuildSheet {
public:
    using Environment = std::function<std::optional<std::string>(const std::string&)>;

    ArtBuildSheet(QWidget& window, SettingsStore& store, const std::filesystem::path& supportArt,
                  std::shared_ptr<AppShell> shell, std::shared_ptr<HostLog> log, Environment env);
    ~ArtBuildSheet();
    ArtBuildSheet(const ArtBuildSheet&) = delete;
    ArtBuildSheet& operator=(const ArtBuildSheet&) = delete;

    ArtBuilds& builds() { return *builds_; }

private:
    struct Sheet;
    std::optional<size_t> ask(const ArtAlert& alert);
    // The progress sheet follows the builds: opened, brought up to date or closed.
    void refresh();
    bool otherSheetUp() const;

    QWidget& window_;
    std::weak_ptr<AppShell> shell_;
    std::shared_ptr<HostLog> log_;
    Environment env_;
    std::unique_ptr<Sheet> sheet_;
    std::unique_ptr<ArtBuilds> builds_;
};

}  // namespace quorvane
