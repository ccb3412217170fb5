// The shell's window-modal dialogs in Qt: a question with buttons and, for the bug
// report, a comment field (ShellDialog), and the open panel for save files
// (FileChoice). Each opens as a sheet of its window and returns at once; the answer
// arrives through `done` when the dialog ends, and the dialog deletes itself.
#pragma once

#include <QFileDialog>
#include <QMessageBox>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "host/ShellWindow.h"

namespace quorvane {

// `done` gets the index of the chosen button (-1 when closed without one) and the
// comment field's text.
QMessageBox* openShellDialog(QWidget* parent, const ShellDialog& dialog,
                             std::function<void(int button, const std::string& comment)> done);

// `done` gets the chosen file, or none when cancelled.
QFileDialog* openFileChoice(QWidget* parent, const FileChoice& choice,
                            std::function<void(const std::optional<std::filesystem::path>&)> done);

}  // namespace quorvane
