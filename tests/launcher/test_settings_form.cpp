// The settings dialog driven as a user would: double-click a key cell, press
// a key or a pad button in the key-grab dialog, read the table and the
// status line, press OK.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <vector>

#include "common/SettingFile.h"
#include "launcher/KeyGrabberWidget.h"
#include "launcher/SettingsForm.h"
#include "platform/Joystick.h"
#include "platform/os.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/TestSupport.h"

using plat::VirtualJoystick;

namespace {

// Runs the real SettingsForm on a setting.cfg in a temporary folder and checks both what its
// widgets show and the bytes OK writes. Child widgets are reached by object name. Grab
// double-clicks a cell, which enters the modal loop of the key-grab dialog, so a ModalWatcher
// started beforehand acts from a timer inside that loop; ExecAndPressOk presses OK from a timer in
// the same way. Stored files and virtual pads are put in place before Open() builds the form.
// Expected files are the encoded defaults with single bytes changed.
const QColor kRed(240, 50, 50, 255);
// A table item with no background set yields black, so a row compares equal to this only when the
// form has painted it white.
const QColor kWhite(255, 255, 255, 255);
// Start on a virtual controller (its automatic mapping puts it on b6).
constexpr int kSdlStart = 6;

// Writes the low byte first whatever the host's byte order: 0x39 becomes 39 00 00 00. The caller
// makes sure that four bytes exist from at onwards.
void SetLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Expected files start from the encoder's own defaults, so a test spells out only the bytes it is
// about.
std::vector<uint8_t> DefaultBytes() {
    const common::SettingBytes b = common::EncodeSettingRecord(common::DefaultSettingRecord());
    return {b.begin(), b.end()};
}

// Runs action on the key-grab dialog once it is open (inside its modal
// loop); closes any other modal window that appears, so no test can hang.
class ModalWatcher {
public:
    // The timer callback captures this, so the watcher has to stay where it was built while the
    // timer runs. Create it before the step that opens the dialog, since that step does not return
    // until the dialog closes.
    explicit ModalWatcher(std::function<void(KeyGrabberWidget*)> action) : action_(std::move(action)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            auto* grabber = qobject_cast<KeyGrabberWidget*>(modal);
            if (!grabber) {
                modal->close();
                return;
            }
            // The flag is set before the action runs, because an action may process events itself,
            // as one with qWait does, and the timer would then start it a second time. As the
            // action runs just once, it has to bring about the closing of the dialog.
            if (!seen_) {
                seen_ = true;
                action_(grabber);
            }
        });
        timer_.start();
    }
    bool opened() const { return seen_; }

private:
    QTimer timer_;
    std::function<void(KeyGrabberWidget*)> action_;
    bool seen_ = false;
};

// The test framework builds a new fixture for each test, so each one starts with its own folder
// and without a settings file.
class SettingsFormTest : public ::testing::Test {
protected:
    void SetUp() override { launchertest::App(); }

    // The path is read at the time of the call, so a test can write the file or change path_
    // first. Waiting for exposure matters because later clicks are aimed at real positions on the
    // window.
    std::unique_ptr<SettingsForm> Open() {
        auto form = std::make_unique<SettingsForm>(nullptr, QString::fromStdString(path_));
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get(), 30000));
        return form;
    }
    // Records a failure and returns null if no child has this type and name. Callers use the
    // result at once, so a widget renamed in the form must be renamed here as well.
    template <class T> static T* Find(QWidget& w, const char* name) {
        T* child = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(child) << name;
        return child;
    }
    static QTableWidget* Table(SettingsForm& f) { return Find<QTableWidget>(f, "tableWidget"); }
    static QString Status(SettingsForm& f) { return Find<QLabel>(f, "lblAppStatus")->text(); }
    static QString Row(SettingsForm& f, int row) { return Table(f)->item(row, 1)->text(); }
    static QColor RowColour(SettingsForm& f, int row) { return Table(f)->item(row, 1)->background().color(); }
    // Processing events lets the page be shown and laid out before cell positions are measured on
    // it.
    static void ShowControlTab(SettingsForm& f) {
        Find<QTabWidget>(f, "tabWidget")->setCurrentIndex(1);
        QApplication::processEvents();
    }

    // Double-clicks the key cell of row and, once the grab dialog is open,
    // runs press on it. Returns whether the dialog opened.
    static bool Grab(SettingsForm& f, int row, std::function<void(KeyGrabberWidget*)> press,
                     int column = 1) {
        // Must exist before the double click, which returns only after the modal dialog has ended.
        ModalWatcher watcher(std::move(press));
        QTableWidget* table = Table(f);
        // Scrolling comes before measuring: the cell rectangle is relative to the visible
        // viewport, and a lower row would otherwise lie outside it, where the clicks would miss.
        table->scrollToItem(table->item(row, column));
        const QRect cell = table->visualItemRect(table->item(row, column));
        EXPECT_TRUE(table->isVisible() && table->viewport()->rect().contains(cell.center()))
            << "row " << row << " at " << cell.x() << "," << cell.y();
        // A double click as the window system delivers it: a click, then the
        // second press as a double click.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        return watcher.opened();
    }
    // The click is a press and release in one go, so this relies on the keyboard device
    // remembering a tap until its next poll. The result says only that the dialog opened; the
    // caller checks which key was taken.
    static bool GrabKey(SettingsForm& f, int row, Qt::Key key) {
        return Grab(f, row, [key](KeyGrabberWidget* g) { QTest::keyClick(g, key); });
    }
    // A missing file records a failure and gives an empty vector, so a comparison that follows
    // fails too.
    std::vector<uint8_t> Written() {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(plat::ReadWholeFile(path_, bytes));
        return bytes;
    }
    // OK pressed inside the modal run; gives exec's result (Rejected when
    // OK left the dialog open).
    static int ExecAndPressOk(SettingsForm& f) {
        // A zero timer fires once exec() has started its event loop. With the form as context, the
        // call is dropped if the form is destroyed first.
        QTimer::singleShot(0, &f, [&f] {
            QTest::mouseClick(Find<QPushButton>(f, "okButton"), Qt::LeftButton);
            // An accepted dialog is hidden by now. If it is still visible, OK was refused, and
            // without this reject() the call to exec() would not return.
            if (f.isVisible()) f.reject();
        });
        return f.exec();
    }

    // Declared before path_, whose initialiser uses it; members are initialised in the order of
    // declaration.
    kdtest::TempDir dir_{"form"};
    std::string path_ = dir_.File("setting.cfg");
};

}  // namespace

TEST_F(SettingsFormTest, OpensWithDefaultsWhenThereIsNoFile) {
    auto form = Open();
    EXPECT_EQ(3, Find<QTabWidget>(*form, "tabWidget")->count()) << "no Debug tab";
    EXPECT_EQ(QStringLiteral("1280x720"), Find<QComboBox>(*form, "cbboxResolutionList")->currentText());
    EXPECT_FALSE(Find<QCheckBox>(*form, "cboxFullscreenMode")->isChecked());
    EXPECT_EQ(QStringLiteral("English"), Find<QComboBox>(*form, "cbboxGameLanguage")->currentText());
    EXPECT_EQ(QStringLiteral("Japanese"), Find<QComboBox>(*form, "cbboxGameAudio")->currentText());
    EXPECT_TRUE(Find<QRadioButton>(*form, "rbtnKeyboard")->isChecked());
    EXPECT_FALSE(Find<QComboBox>(*form, "cbboxControllers")->isEnabled());
    // Rows are the actions in stored order: the first four are up, down, left and right, and row
    // 12 is Start.
    const char* p1[14] = {"W", "S", "A", "D", "U", "J", "I", "K", "O", "L", "7", "8", "Enter", "Backspace"};
    for (int a = 0; a < 14; ++a) {
        EXPECT_EQ(QString::fromLatin1(p1[a]), Row(*form, a)) << "row " << a;
        EXPECT_EQ(kWhite, RowColour(*form, a)) << "row " << a;
    }
    Find<QComboBox>(*form, "cbboxPlayers")->setCurrentIndex(1);
    const char* p2[14] = {"Up", "Down", "Left", "Right", "Num 7", "Num 4", "Num 8", "Num 5", "Num 9",
                          "Num 6", "Num 1", "Num 2", "Num Enter", "Num -"};
    for (int a = 0; a < 14; ++a) EXPECT_EQ(QString::fromLatin1(p2[a]), Row(*form, a)) << "row " << a;
    EXPECT_EQ(QStringLiteral("Ready"), Status(*form));
    EXPECT_TRUE(Find<QPushButton>(*form, "okButton")->isEnabled());
    EXPECT_EQ(QStringLiteral("Settings"), form->windowTitle());

    // One picture per tab, for a person to look at.
    auto* tabs = Find<QTabWidget>(*form, "tabWidget");
    const char* names[3] = {"settings_video", "settings_control", "settings_language"};
    int heights[3] = {};
    for (int t = 0; t < 3; ++t) {
        tabs->setCurrentIndex(t);
        QApplication::processEvents();
        heights[t] = form->height();
        EXPECT_FALSE(launchertest::SaveScreenshot(*form, QString::fromLatin1(names[t])).isEmpty());
    }
    // The dialog fits the current tab: the key table's tab is the tallest.
    EXPECT_LT(heights[0], heights[1]);
    EXPECT_LT(heights[2], heights[1]);
    tabs->setCurrentIndex(0);
    // Going back to the first tab has to shrink the dialog again; it must not keep the height of
    // the tallest tab.
    EXPECT_EQ(heights[0], form->height());
}

TEST_F(SettingsFormTest, EveryTabFitsASmallScreenAndEnterOnAKeyCellRebinds) {
    auto form = Open();
    auto* tabs = Find<QTabWidget>(*form, "tabWidget");
    auto* ok = Find<QPushButton>(*form, "okButton");
    for (int t = 0; t < tabs->count(); ++t) {
        tabs->setCurrentIndex(t);
        QApplication::processEvents();
        // An 800-pixel screen less a title bar and a panel.
        EXPECT_LE(form->height(), 720) << "tab " << t;
        // The button's position is relative to its own parent, so it is mapped to the form before
        // checking that all of it lies inside.
        const QRect button(ok->mapTo(form.get(), QPoint(0, 0)), ok->size());
        EXPECT_TRUE(form->rect().contains(button)) << "tab " << t << ": OK at " << button.y();
    }
    ShowControlTab(*form);
    QTableWidget* table = Table(*form);
    // Fourteen rows of equal height need more room than the table has. This keeps the dialog low
    // and makes row 13 a real test of reaching a row by scrolling.
    EXPECT_LT(table->height(), table->rowCount() * table->rowHeight(0)) << "the key table scrolls";

    // The last row, reached by the keyboard: Enter opens the grab, X is taken.
    table->setFocus();
    table->setCurrentCell(13, 1);
    ModalWatcher watcher([](KeyGrabberWidget* g) { QTest::keyClick(g, Qt::Key_X); });
    // Sent to the table, not the dialog. The call comes back after the watcher has typed X and the
    // grab has closed, so the row can be read straight away.
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_TRUE(watcher.opened());
    EXPECT_EQ(QStringLiteral("X"), Row(*form, 13));
    EXPECT_TRUE(form->isVisible()) << "Enter on the table does not press OK";
    EXPECT_FALSE(launchertest::SaveScreenshot(*form, QStringLiteral("settings_control_scrolled")).isEmpty());
}

TEST_F(SettingsFormTest, DuplicateKeysTurnRowsRedAndBlockOk) {
    auto form = Open();
    ShowControlTab(*form);
    ASSERT_TRUE(GrabKey(*form, 1, Qt::Key_W));  // Down = W, like Up
    EXPECT_EQ(QStringLiteral("W"), Row(*form, 1));
    // Row 0 was not edited, yet it turns red as well: a conflict marks both rows that share the
    // key.
    EXPECT_EQ(kRed, RowColour(*form, 0));
    EXPECT_EQ(kRed, RowColour(*form, 1));
    EXPECT_EQ(kWhite, RowColour(*form, 2));
    EXPECT_EQ(QStringLiteral("Duplicate action-key mappings found"), Status(*form));
    EXPECT_FALSE(Find<QPushButton>(*form, "okButton")->isEnabled());
    EXPECT_FALSE(launchertest::SaveScreenshot(*form, QStringLiteral("settings_conflict")).isEmpty());
    EXPECT_EQ(-1, Table(*form)->currentRow()) << "the current cell is cleared";

    ASSERT_TRUE(GrabKey(*form, 1, Qt::Key_X));
    EXPECT_EQ(QStringLiteral("X"), Row(*form, 1));
    EXPECT_EQ(kWhite, RowColour(*form, 0));
    EXPECT_EQ(QStringLiteral("Ready"), Status(*form));
    EXPECT_TRUE(Find<QPushButton>(*form, "okButton")->isEnabled());

    // Player 2 takes W for Up as well: a conflict across players.
    Find<QComboBox>(*form, "cbboxPlayers")->setCurrentIndex(1);
    // The table shows only player 2 here, so just one half of the conflict is visible: row 0 is
    // red, while its partner is row 0 of player 1. Sharing the keyboard is allowed; sharing a key
    // is not.
    ASSERT_TRUE(GrabKey(*form, 0, Qt::Key_W));
    EXPECT_EQ(QStringLiteral("W"), Row(*form, 0));
    EXPECT_EQ(kRed, RowColour(*form, 0));
    EXPECT_EQ(kWhite, RowColour(*form, 1));
    EXPECT_EQ(QStringLiteral("Duplicate action-key mappings found"), Status(*form));
}

TEST_F(SettingsFormTest, GrabIgnoresReturnAndOtherDevicesAndOnlyOpensForKeyCells) {
    VirtualJoystick pad(VirtualJoystick::Kind::GameController, 6, 15, 1, "Grab Pad");
    auto form = Open();
    ShowControlTab(*form);
    bool stayedOpen = false;
    ASSERT_TRUE(Grab(*form, 2, [&](KeyGrabberWidget* g) {
        QTest::keyClick(g, Qt::Key_Return);
        pad.SetButton(0, true);  // a pad button while the keyboard is selected
        // Gives the open dialog time to poll while Return has been typed and the pad button is
        // down. The watcher's timer keeps firing during this wait.
        QTest::qWait(60);
        stayedOpen = g->isVisible();
        // Let go before the pad itself is grabbed further down, where a button still held would
        // compete with Start.
        pad.SetButton(0, false);
        g->reject();  // as Escape or the close button would
    }));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(QStringLiteral("A"), Row(*form, 2)) << "nothing assigned";

    // The last argument is the column. The action is there only to close the dialog should it open
    // after all.
    EXPECT_FALSE(Grab(*form, 2, [](KeyGrabberWidget* g) { g->reject(); }, 0)) << "column 0";

    // Player 1 on the pad: a virtual button is captured.
    QTest::mouseClick(Find<QRadioButton>(*form, "rbtnController"), Qt::LeftButton);
    EXPECT_TRUE(Find<QComboBox>(*form, "cbboxControllers")->isEnabled());
    EXPECT_EQ(QStringLiteral("D-Pad Up"), Row(*form, 0));
    // The action just presses the button; the dialog finds it by polling and closes itself. The
    // controller mapping turns SDL button 6 into "Button 08", so the raw number is not what the
    // table shows.
    ASSERT_TRUE(Grab(*form, 0, [&](KeyGrabberWidget*) { pad.SetButton(kSdlStart, true); }));
    pad.SetButton(kSdlStart, false);
    EXPECT_EQ(QStringLiteral("Button 08"), Row(*form, 0));
    EXPECT_EQ(kRed, RowColour(*form, 0)) << "Start is also on Button 08";
    EXPECT_EQ(kRed, RowColour(*form, 12));

    // Back to the keyboard and again to the pad: the pad's table is kept.
    QTest::mouseClick(Find<QRadioButton>(*form, "rbtnKeyboard"), Qt::LeftButton);
    EXPECT_EQ(QStringLiteral("W"), Row(*form, 0));
    QTest::mouseClick(Find<QRadioButton>(*form, "rbtnController"), Qt::LeftButton);
    // Each device keeps its own mapping for the player, so the edit survives the switch to the
    // keyboard and back.
    EXPECT_EQ(QStringLiteral("Button 08"), Row(*form, 0));
}

TEST_F(SettingsFormTest, KeysTypedBeforeTheGrabDoNotCount) {
    auto form = Open();
    ShowControlTab(*form);
    // A tap stays pending until a poll takes it, and the lowest pending key wins. If the dialog
    // did not drop earlier taps, Z would be assigned here in place of X.
    QTest::keyClick(Find<QPushButton>(*form, "okButton"), Qt::Key_Z);  // Z sorts before X
    ASSERT_TRUE(GrabKey(*form, 3, Qt::Key_X));
    EXPECT_EQ(QStringLiteral("X"), Row(*form, 3));
}

TEST_F(SettingsFormTest, OpensOnAStoredPad) {
    VirtualJoystick pad(VirtualJoystick::Kind::GameController, 6, 15, 1, "Stored Pad");
    std::vector<uint8_t> stored = DefaultBytes();
    stored[0x0C] = 1;  // joystick 0
    // Pad bindings follow the device word, four bytes for each action, and hold one bit where
    // keyboard bindings hold a scan code. Bit n stands for pad code n + 1: action 4 at offset 0x20
    // holds 0x10, which is code 5, "Button 01".
    for (int a = 0; a < 14; ++a) SetLE32(stored, 0x0C + 4 + 4 * a, 1u << a);
    dir_.Write("setting.cfg", stored);
    auto form = Open();
    EXPECT_TRUE(Find<QRadioButton>(*form, "rbtnController")->isChecked());
    EXPECT_TRUE(Find<QComboBox>(*form, "cbboxControllers")->isEnabled());
    EXPECT_EQ(QStringLiteral("Stored Pad"), Find<QComboBox>(*form, "cbboxControllers")->currentText());
    const char* names[4] = {"D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right"};
    for (int a = 0; a < 4; ++a) EXPECT_EQ(QString::fromLatin1(names[a]), Row(*form, a));
    EXPECT_EQ(QStringLiteral("Button 01"), Row(*form, 4));
    EXPECT_EQ(QStringLiteral("Button 10"), Row(*form, 13)) << "bit 13: code 14";
    // Nothing was edited, so OK must write back the very bytes that were loaded, with each code
    // turned into its bit again.
    EXPECT_EQ(QDialog::Accepted, ExecAndPressOk(*form));
    EXPECT_EQ(stored, Written());
}

TEST_F(SettingsFormTest, BothPlayersOnOnePadAreRefused) {
    VirtualJoystick pad(VirtualJoystick::Kind::GameController, 6, 15, 1, "Shared Pad");
    auto form = Open();
    ShowControlTab(*form);
    QTest::mouseClick(Find<QRadioButton>(*form, "rbtnController"), Qt::LeftButton);
    Find<QComboBox>(*form, "cbboxPlayers")->setCurrentIndex(1);
    EXPECT_TRUE(Find<QRadioButton>(*form, "rbtnKeyboard")->isChecked());
    QTest::mouseClick(Find<QRadioButton>(*form, "rbtnController"), Qt::LeftButton);
    for (int a = 0; a < 14; ++a) EXPECT_EQ(kRed, RowColour(*form, a)) << "row " << a;
    // The shared device takes the status line, although a second message exists for duplicate
    // keys.
    EXPECT_EQ(QStringLiteral("Players are using the same non-shareable device"), Status(*form));
    EXPECT_FALSE(Find<QPushButton>(*form, "okButton")->isEnabled());
    // The click lands on a disabled button, so the form stays visible and the helper rejects it.
    // The path never had a file, so its absence afterwards proves that nothing was saved.
    EXPECT_EQ(QDialog::Rejected, ExecAndPressOk(*form)) << "OK does nothing";
    EXPECT_FALSE(plat::FileExists(path_));
}

TEST_F(SettingsFormTest, NoPadMeansNoControllerChoiceAndNoGrab) {
    auto form = Open();
    ShowControlTab(*form);
    QTest::mouseClick(Find<QRadioButton>(*form, "rbtnController"), Qt::LeftButton);
    EXPECT_FALSE(Table(*form)->isEnabled());
    EXPECT_EQ(nullptr, form->selectedDevice());
    ModalWatcher watcher([](KeyGrabberWidget* g) { g->reject(); });
    // Called directly because a disabled table takes no mouse clicks. The handler has to check for
    // a missing device by itself.
    form->handleTableCellUIEvent(0, 1);
    EXPECT_FALSE(watcher.opened()) << "no grab dialog without a device";
    EXPECT_EQ(QStringLiteral("Ready"), Status(*form)) << "the player stays on the keyboard";
}

TEST_F(SettingsFormTest, OkWritesTheChangedRecordAndEndsTheDialog) {
    auto form = Open();
    Find<QComboBox>(*form, "cbboxResolutionList")->setCurrentIndex(3);
    Find<QCheckBox>(*form, "cboxFullscreenMode")->click();
    Find<QComboBox>(*form, "cbboxGameLanguage")->setCurrentIndex(2);
    ShowControlTab(*form);
    ASSERT_TRUE(GrabKey(*form, 4, Qt::Key_Space));
    EXPECT_EQ(QDialog::Accepted, ExecAndPressOk(*form));

    std::vector<uint8_t> golden = DefaultBytes();
    golden[4] = 3;
    golden[5] = 1;
    golden[7] = 2;
    // Player 1's action 4 lies at 0x0C + 4 + 16 = 0x20, and a keyboard binding is the plain scan
    // code, 0x39 for Space. Comparing the whole file also shows that the other bytes were left
    // alone.
    SetLE32(golden, 0x0C + 4 + 4 * 4, 0x39);
    EXPECT_EQ(golden, Written());
}

// Files the game would not take as they stand: the dialog shows what the game
// runs with, says once what was wrong, and OK writes only values in range.
TEST_F(SettingsFormTest, BadFilesShowWhatTheGameUsesAndOkWritesItInRange) {
    // Mixes values that must be replaced with unusual ones that must be kept in meaning, so one
    // bad field cannot be handled by throwing the whole record away.
    std::vector<uint8_t> odd = DefaultBytes();
    odd[4] = 9;     // no such resolution
    odd[5] = 7;     // full screen, any non-zero byte
    odd[7] = 6;     // Korean
    odd[8] = 40;    // no such audio language
    odd[0xF5] = 2;  // a debug switch, any non-zero byte
    std::vector<uint8_t> language9 = DefaultBytes();
    language9[7] = 9;
    std::vector<uint8_t> random(252);
    // A fixed formula keeps the contents the same in each run; the bytes begin 7, 138, 13. The
    // file is refused for its contents, whereas the empty one is refused for its size.
    for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<uint8_t>(i * 131 + 7);
    std::vector<uint8_t> gameDefaults = DefaultBytes();
    gameDefaults[5] = 1;  // the game opens full screen without a settings file

    std::vector<uint8_t> oddWritten = DefaultBytes();
    // Resolution 9 and audio 40 both fall back to 1, the non-zero switches 7 and 2 become 1, and
    // language 6 is in range and stays.
    oddWritten[4] = 1, oddWritten[5] = 1, oddWritten[7] = 6, oddWritten[8] = 1, oddWritten[0xF5] = 1;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* resolution;
        bool fullScreen;
        const char* language;
        const char* told;  // part of the message, or null for none
        std::vector<uint8_t> written;
    };
    const Case cases[] = {
        {"valid", DefaultBytes(), "1280x720", false, "English", nullptr, DefaultBytes()},
        {"odd bytes", odd, "1280x720", true, "Korean", "names screen resolution 9", oddWritten},
        {"language 9", language9, "1280x720", false, "English", "names text language 9", DefaultBytes()},
        {"empty", {}, "1280x720", true, "English", "holds 0 bytes", gameDefaults},
        {"random", random, "1280x720", true, "English", "is not a settings file", gameDefaults},
    };
    for (const Case& c : cases) {
        // Written anew for each case, since OK in the previous round has replaced the file.
        dir_.Write("setting.cfg", c.bytes);
        auto form = Open();
        EXPECT_EQ(QString::fromLatin1(c.resolution), Find<QComboBox>(*form, "cbboxResolutionList")->currentText()) << c.what;
        EXPECT_EQ(c.fullScreen, Find<QCheckBox>(*form, "cboxFullscreenMode")->isChecked()) << c.what;
        EXPECT_EQ(QString::fromLatin1(c.language), Find<QComboBox>(*form, "cbboxGameLanguage")->currentText()) << c.what;
        auto* box = form->findChild<QMessageBox*>(QStringLiteral("settingsFileProblem"));
        if (!c.told) {
            EXPECT_EQ(nullptr, box) << c.what;
        } else {
            ASSERT_NE(nullptr, box) << c.what;
            EXPECT_TRUE(box->isVisible()) << c.what;
            EXPECT_TRUE(box->text().contains(QString::fromLatin1(c.told))) << c.what << ": " << box->text().toStdString();
            box->accept();
            QApplication::processEvents();
        }
        EXPECT_EQ(QDialog::Accepted, ExecAndPressOk(*form)) << c.what;
        EXPECT_EQ(c.written, Written()) << c.what;
        // findChild also finds hidden children, so this passes only if the accepted box has been
        // deleted and exec() has not made another.
        EXPECT_EQ(nullptr, form->findChild<QMessageBox*>(QStringLiteral("settingsFileProblem")))
            << c.what << ": told once, not again when the dialog runs";
    }
}

TEST_F(SettingsFormTest, FailedSaveIsShownAndKeepsTheDialog) {
    // The parent folders do not exist, so there is nothing to load when the form opens and no
    // place to write when OK is pressed.
    path_ = dir_.File("missing/folder/setting.cfg");
    auto form = Open();
    // The form is only shown here, not run with exec(), so the outcome is read from result() and
    // from its still being visible.
    QTest::mouseClick(Find<QPushButton>(*form, "okButton"), Qt::LeftButton);
    EXPECT_NE(QDialog::Accepted, form->result());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(QStringLiteral("Could not save setting.cfg"), Status(*form));
}

TEST_F(SettingsFormTest, KeyGrabberIsHalfWideAndAQuarterHigh) {
    QWidget parent;
    parent.resize(600, 500);
    InputDeviceManager devices;
    devices.init();
    // Declared after both its parent and the device manager, so it is destroyed before them. In
    // the other order the parent would delete a child that lives on the stack.
    KeyGrabberWidget grabber(&parent, devices.keyboard().get());
    // Half of 600 is 300, and a quarter of 500 is 125.
    EXPECT_EQ(QSize(300, 125), grabber.size());
    EXPECT_EQ(QStringLiteral("Press Any Key"), grabber.windowTitle());
    grabber.show();
    EXPECT_FALSE(launchertest::SaveScreenshot(grabber, QStringLiteral("key_grabber")).isEmpty());
}
