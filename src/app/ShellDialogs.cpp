// The shell's dialogs as Qt message boxes and file dialogs.
#include "app/ShellDialogs.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>
#include <vector>

namespace quorvane {

// The box lives on the heap and is deleted once it closes, so a caller must not keep the returned
// pointer past the call to `done`.
QMessageBox* openShellDialog(QWidget* parent, const ShellDialog& dialog,
                             std::function<void(int button, const std::string& comment)> done) {
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QString::fromStdString(dialog.message));
    box->setText(QString::fromStdString(dialog.message));
    box->setInformativeText(QString::fromStdString(dialog.info));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Buttons in order, the first the default; the message box's own roles would
    // reorder them by platform, so each keeps the role of its place.
    auto buttons = std::make_shared<std::vector<QAbstractButton*>>();
    // Three buttons get the roles accept, action and reject. A single button is both first and
    // last, and the test for the first place wins, so it gets the accept role.
    for (size_t i = 0; i < dialog.buttons.size(); ++i) {
        const QMessageBox::ButtonRole role =
            i == 0 ? QMessageBox::AcceptRole : (i + 1 == dialog.buttons.size() ? QMessageBox::RejectRole
                                                                               : QMessageBox::ActionRole);
        QPushButton* button = box->addButton(QString::fromStdString(dialog.buttons[i]), role);
        buttons->push_back(button);
        if (i == 0) box->setDefaultButton(button);
    }
    QPlainTextEdit* comment = nullptr;
    if (dialog.commentPlaceholder) {
        comment = new QPlainTextEdit(box);
        comment->setObjectName("comment");
        comment->setPlaceholderText(QString::fromStdString(*dialog.commentPlaceholder));
        comment->setFixedSize(320, 72);
        // Tab moves on to the buttons instead of typing a tab character into the comment.
        comment->setTabChangesFocus(true);
        // Below the informative text, above the buttons.
        auto* grid = qobject_cast<QGridLayout*>(box->layout());
        auto* buttonBox = box->findChild<QDialogButtonBox*>();
        if (grid && buttonBox) {
            // The row count is read before the button box is taken out. With 3 rows the comment
            // goes into row 3 and the buttons return in row 4. The comment starts at column 1 to
            // stay clear of the icon's column.
            const int row = grid->rowCount();
            grid->removeWidget(buttonBox);
            grid->addWidget(comment, row, 1, 1, grid->columnCount() - 1);
            grid->addWidget(buttonBox, row + 1, 0, 1, grid->columnCount());
        } else if (grid) {
            grid->addWidget(comment, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    // The signal's own number is ignored and the clicked button is looked up by pointer in
    // `buttons`, which gives its index in `dialog.buttons`. With no clicked button nothing matches
    // and -1 stays. The comment field is a child of the box, so its text can still be read here.
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, comment, done](int) {
        int chosen = -1;
        for (size_t i = 0; i < buttons->size(); ++i) {
            if (box->clickedButton() == (*buttons)[i]) chosen = int(i);
        }
        done(chosen, comment ? comment->toPlainText().toStdString() : std::string());
    });
    box->open();
    // Focus moves after opening, so typing goes into the comment and Enter there starts a new line
    // instead of pressing the default button.
    if (comment) comment->setFocus();
    return box;
}

QFileDialog* openFileChoice(QWidget* parent, const FileChoice& choice,
                            std::function<void(const std::optional<std::filesystem::path>&)> done) {
    auto* dialog = new QFileDialog(parent, QString::fromStdString(choice.message));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(choice.prompt));
    QStringList patterns;
    for (const std::string& pattern : choice.patterns) patterns << QString::fromStdString(pattern);
    // The patterns share one filter entry: "*.a" and "*.b" give "Quorvane saves (*.a *.b)".
    // Without patterns no filter is set and Qt's default stays.
    if (!patterns.isEmpty()) dialog->setNameFilter("Quorvane saves (" + patterns.join(' ') + ")");
    if (choice.directory) dialog->setDirectory(QString::fromStdString(choice.directory->string()));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Both handlers share this flag because `finished` fires for a choice as well as for a cancel.
    // Once `fileSelected` has delivered a path, the flag keeps `finished` from adding an empty
    // answer.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString& file) {
        *answered = true;
        done(file.isEmpty() ? std::nullopt : std::optional<std::filesystem::path>(file.toStdString()));
    });
    // A cancelled dialog emits no `fileSelected`, so this handler is what reports it.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [done, answered](int) {
        if (!*answered) done(std::nullopt);
        *answered = true;
    });
    dialog->open();
    return dialog;
}

}  // namespace quorvane
