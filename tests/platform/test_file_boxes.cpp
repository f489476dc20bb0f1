// The real operator's file boxes on the offscreen platform: a person picks
// a file in the Qt file dialog and presses its button.  A save box takes an
// existing file without asking whether to replace it; cancelling gives
// nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <optional>
#include <string>

#include "platform/gui/Operator.h"
#include "support/TempDir.h"

namespace {

constexpr int kPatience = 10000;

// Plays the person at the next file dialog: picks the file (or cancels
// when it is empty) and notes every other box that comes up meanwhile,
// answering it with No.
class FileBoxPerson {
public:
    explicit FileBoxPerson(std::string pick) : pick_(std::move(pick))
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { Act(); });
        poll_.start(5);
        QTimer::singleShot(kPatience, [] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
    }

    int dialogsSeen = 0;
    QStringList questions;

private:
    void Act()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            questions << box->text();
            box->button(QMessageBox::No) ? box->button(QMessageBox::No)->click() : box->reject();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog || acted_)
            return;
        acted_ = true;
        ++dialogsSeen;
        if (pick_.empty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(QString::fromStdString(pick_));
        // As its Save or Open button does (accept is protected in QFileDialog).
        static_cast<QDialog*>(dialog)->accept();
    }

    std::string pick_;
    bool acted_ = false;
    QTimer poll_;
};

TEST(FileBoxes, SaveBoxTakesAnExistingFileWithoutAskingToReplaceIt)
{
    TempWorkDir dir;
    const std::string existing = dir.File("RUViRiduz.Log");
    std::ofstream(existing) << "an earlier log\n";

    FileBoxPerson person(existing);
    const std::optional<std::string> chosen =
        TheOperator().SaveFileBox(nullptr, "Save Log File", "Log File <*.Log>|*.Log|All Files <*.*>|*.*||",
                                  "RUViRiduz.Log");
    EXPECT_EQ(person.dialogsSeen, 1);
    EXPECT_TRUE(person.questions.isEmpty()) << person.questions.join(" | ").toStdString();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, existing);
}

TEST(FileBoxes, CancelledBoxesGiveNothing)
{
    {
        FileBoxPerson person("");
        EXPECT_EQ(TheOperator().SaveFileBox(nullptr, "Save Log File", "*.Log", "RUViRiduz.Log"), std::nullopt);
        EXPECT_EQ(person.dialogsSeen, 1);
    }
    {
        FileBoxPerson person("");
        EXPECT_EQ(TheOperator().OpenFileBox(nullptr, "Open Input <Hex> File", "*.Hex", "RUViRiduz.Hex"),
                  std::nullopt);
        EXPECT_EQ(person.dialogsSeen, 1);
    }
}

}  // namespace
