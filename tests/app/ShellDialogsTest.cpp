// The shell's dialogs as a person meets them, under Xvfb: the bug-report dialog opens
// as a sheet of its window with the comment field, and closes with the chosen button
// and the comment; the open panel shows save files in any letter case and nothing else,
// and hands over the chosen file or nothing.
#include "app/ShellDialogs.h"

#include <QApplication>
#include <QPointer>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

QApplication& application() {
    static int argc = 1;
    static char name[] = "quorvane_dialog_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Runs the event loop until `ready` holds; the bound of two minutes only stops a hang.
bool waitFor(const std::function<bool()>& ready) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!ready() && std::chrono::steady_clock::now() < giveUp) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return ready();
}

QPushButton* button(QWidget* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

const ShellDialog reportDialog{"Report a Bug", "Say what went wrong (optional):", {"Create Report", "Cancel"},
                               "What happened?"};

TEST(ShellDialogsTest, TheReportDialogOpensAsASheetAndClosesWithTheAnswer) {
    application();
    QMainWindow window;
    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.isVisible(); }));

    struct Case {
        const char* press;  // a button's text, or none for closing the dialog otherwise
        int expected;       // the answer's button; closing is any but the first
    };
    for (const Case& c : {Case{"Create Report", 0}, Case{"Cancel", 1}, Case{nullptr, -1}}) {
        SCOPED_TRACE(c.press ? c.press : "Escape");
        std::optional<std::pair<int, std::string>> answer;
        QPointer<QMessageBox> box = openShellDialog(&window, reportDialog, [&](int b, const std::string& comment) {
            answer = {b, comment};
        });
        ASSERT_TRUE(waitFor([&] { return box && box->isVisible(); }));
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->parentWidget(), &window);
        EXPECT_EQ(box->text(), "Report a Bug");
        auto* comment = box->findChild<QPlainTextEdit*>("comment");
        ASSERT_NE(comment, nullptr);
        EXPECT_TRUE(comment->isVisible());
        EXPECT_EQ(comment->placeholderText(), "What happened?");
        EXPECT_EQ(comment->size(), QSize(320, 72));
        QPushButton* create = button(box, "Create Report");
        ASSERT_NE(create, nullptr);
        ASSERT_NE(button(box, "Cancel"), nullptr);
        EXPECT_EQ(box->defaultButton(), create);
        // The field lies above the buttons.
        EXPECT_LT(comment->mapTo(box, QPoint(0, comment->height())).y(), create->mapTo(box, QPoint(0, 0)).y() + 1);
        comment->setPlainText("the door stuck");
        if (c.press) {
            button(box, c.press)->click();
        } else {
            box->reject();
        }
        ASSERT_TRUE(waitFor([&] { return answer.has_value() && box.isNull(); }));
        if (c.press) {
            EXPECT_EQ(answer->first, c.expected);
        } else {
            EXPECT_NE(answer->first, 0);
        }
        EXPECT_EQ(answer->second, "the door stuck");
    }

    // A question without a comment field.
    std::optional<int> chosen;
    QPointer<QMessageBox> offer = openShellDialog(
        &window, ShellDialog{"Quorvane quit unexpectedly last time.", "", {"Make a Bug Report…", "Not Now"}, std::nullopt},
        [&](int b, const std::string&) { chosen = b; });
    ASSERT_TRUE(waitFor([&] { return offer && offer->isVisible(); }));
    EXPECT_EQ(offer->findChild<QPlainTextEdit*>(), nullptr);
    button(offer, "Not Now")->click();
    ASSERT_TRUE(waitFor([&] { return chosen.has_value(); }));
    EXPECT_EQ(*chosen, 1);
}

TEST(ShellDialogsTest, TheOpenPanelShowsSaveFilesInAnyCaseAndHandsOverTheChoice) {
    application();
    test::TempDir dir;
    for (const char* name : {"GAME1.IM1", "game2.im1", "Game3.Im1", "notes.txt", "GAME4.IM2"}) dir.write(name, "x");
    QMainWindow window;
    window.show();
    FileChoice choice;
    choice.message = "Choose a save file (.IM1) to open.";
    choice.directory = dir.path();
    choice.patterns = {"*.IM1", "*.im1", "*.Im1", "*.iM1"};

    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        std::optional<std::optional<fs::path>> answer;
        QPointer<QFileDialog> panel = openFileChoice(&window, choice, [&](const std::optional<fs::path>& file) {
            answer = file;
        });
        ASSERT_TRUE(waitFor([&] { return panel && panel->isVisible(); }));
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Open");
        EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(fs::path(panel->directory().absolutePath().toStdString()), dir.path());
        // The files the panel lists, once its folder has been read.
        const auto shown = [&] {
            std::set<std::string> names;
            auto* list = panel->findChild<QListView*>("listView");
            if (!list || !list->model()) return names;
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row) {
                names.insert(list->model()->index(row, 0, root).data().toString().toStdString());
            }
            return names;
        };
        const std::set<std::string> saves{"GAME1.IM1", "Game3.Im1", "game2.im1"};
        EXPECT_TRUE(waitFor([&] { return shown() == saves; })) << ::testing::PrintToString(shown());
        if (accept) {
            // As a person does it: the name typed into the panel's field, then Open.
            auto* field = panel->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(field, nullptr);
            field->setText("game2.im1");
            QPushButton* open = button(panel, "Open");
            ASSERT_NE(open, nullptr);
            ASSERT_TRUE(waitFor([&] { return open->isEnabled(); }));
            open->click();
        } else {
            panel->reject();
        }
        ASSERT_TRUE(waitFor([&] { return answer.has_value() && panel.isNull(); }))
            << "answered: " << answer.has_value() << ", panel still there: " << !panel.isNull();
        EXPECT_EQ(*answer, accept ? std::optional<fs::path>(dir.path() / "game2.im1") : std::nullopt);
    }
}

}  // namespace
}  // namespace quorvane
