/*
 * Shows the game's settings, lets each player pick a device and bind keys, and writes the file on
 * OK. Widgets pass plain settings straight to GameConfig, while device and key changes go into the
 * shown player's action map. Those changes end in updateDeviceActionMapping(), which repaints the
 * key table and emits the signal that runs validateGameConfig(), and this decides whether OK is
 * enabled. Construction order matters: widgets, devices, configuration, models, then signal
 * connections, and the stored values last.
 */
#include "launcher/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "launcher/DeviceListModel.h"
#include "launcher/KeyGrabberWidget.h"

namespace {

// Translations are looked up in the "Form" context, so the strings must be listed there.
QString Tr(const char* text) { return QCoreApplication::translate("Form", text); }

// Indexed by action number, so the order must match the action numbering that the action maps use.
const char* const kActionLabels[common::kActionCount] = {
    "Up", "Down", "Left", "Right", "A Attack / X Button", "B Attack / A Button",
    "C Attack / Y Button", "D Attack / B Button", "GACHI / RB Button", "Appeal / RT Button",
    "Throw / LB Button", "Heat up / LT Button", "Start", "Back / Select"};

const QColor kConflictColour(240, 50, 50, 255);
const QColor kNormalColour(255, 255, 255, 255);

// Shows a stored index, or no selection when the byte lies outside the list
// (the configuration holds only values the game reads, so that is a slot
// set by hand; the record written takes the default for it).
void ShowStoredIndex(QComboBox* box, int value) {
    if (value >= 0 && value < box->count()) {
        box->setCurrentIndex(value);
        return;
    }
    // Without the block, the change to -1 would reach the GameConfig setter connected to the box
    // and overwrite the stored byte just by showing it.
    const bool blocked = box->blockSignals(true);
    box->setCurrentIndex(-1);
    box->blockSignals(blocked);
}

// Nine rows at the 30-pixel minimum row height, plus 32, make 302 pixels.
constexpr int kKeyTableHeight = 9 * 30 + 32;

// A tab widget whose size hint, like its minimum size hint, leaves out the
// height of pages whose vertical policy is Ignored, so that the dialog can
// fit the current page (the stock hint takes the tallest page).
class CurrentPageTabWidget : public QTabWidget {
public:
    using QTabWidget::QTabWidget;

    // Takes the stock hint and subtracts the difference between the tallest page and the tallest
    // page that isn't Ignored. With page hints of 100, 400 and 150 and only the first kept, the
    // height shrinks by 300. It relies on resizeWindow() having set the policies, and the result
    // never falls below the minimum size hint.
    QSize sizeHint() const override {
        int all = 0, kept = 0;
        for (int i = 0; i < count(); ++i) {
            const QWidget* page = widget(i);
            const int h = page->sizeHint().height();
            all = std::max(all, h);
            if (page->sizePolicy().verticalPolicy() != QSizePolicy::Ignored) kept = std::max(kept, h);
        }
        const QSize full = QTabWidget::sizeHint();
        return QSize(full.width(), full.height() - (all - kept)).expandedTo(minimumSizeHint());
    }
};

// Adds a label and a check box in one grid row. Both belong to the page, so the returned pointer
// is borrowed.
QCheckBox* AddDebugRow(QGridLayout* grid, QWidget* page, int row, const char* labelName,
                       const char* boxName, const char* text) {
    auto* label = new QLabel(page);
    label->setObjectName(QString::fromLatin1(labelName));
    label->setText(Tr(text));
    auto* box = new QCheckBox(page);
    box->setObjectName(QString::fromLatin1(boxName));
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
    return box;
}

}  // namespace

SettingsForm::SettingsForm(QWidget* parent, QString settingsPath)
    : QDialog(parent), settingsPath_(std::move(settingsPath)) {
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    buildForm();
    // removeTab() takes the page out without deleting it, so the debug check boxes still exist for
    // the connections and for showStoredSettings().
    tabWidget->removeTab(3);

    // The devices are opened before the configuration gets its pointer to the manager, so that
    // joysticks and keyboard are there when it is read.
    manager_.init();
    config_ = std::make_shared<GameConfig>(&manager_);
    // Held in a variable because constData() points into it.
    const QByteArray path = settingsPath_.toLocal8Bit();
    const common::GameSettings read = config_->read(path.constData());
    // A missing file is no fault: the launcher writes its defaults before the game starts.
    if (read.state != common::SettingFileState::Missing) {
        QStringList lines;
        for (const std::string& line : common::DescribeSettingProblems(read, path.toStdString()))
            lines << QString::fromStdString(line);
        // Only collected here; showEvent() tells the user once the window is there to be the
        // message's parent.
        fileProblem_ = lines.join(QLatin1Char('\n'));
    }

    deviceModel_ = std::make_unique<DeviceListModel>(&manager_);
    cbboxControllers->setModel(deviceModel_.get());
    cbboxControllers->setMaximumWidth(200);
    // Adding the first item to an empty combo box selects it and emits currentIndexChanged. The
    // signals aren't connected yet, so this doesn't load a player early.
    for (int p = 1; p <= config_->playerCount(); ++p)
        cbboxPlayers->addItem(QStringLiteral("Player %1").arg(p));
    tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    // Must come before the show calls below: filling the key table emits gameConfigurationChanged,
    // and only the connected validateGameConfig() sets OK and the status text from it.
    connectSignals();
    showFirstPlayer();
    showStoredSettings();
    resizeWindow();
}

void SettingsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once; problemTold_ limits the message to the first time.
    if (fileProblem_.isEmpty() || problemTold_) return;
    problemTold_ = true;
    auto* box = new QMessageBox(QMessageBox::Warning, Tr("Settings"),
                                fileProblem_ + Tr("\n\nOK writes the values shown."), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("settingsFileProblem"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and leaves the event loop to the caller, so the box lives on the heap
    // and deletes itself when closed.
    box->open();
}

// The controller model goes before the widgets; the combo box drops a
// model that is destroyed under it.
SettingsForm::~SettingsForm() = default;

// Creates the widgets and nothing that depends on devices or stored settings. Each widget ends up
// with a Qt parent, directly or through a layout or tab widget, so the member pointers don't own
// them.
void SettingsForm::buildForm() {
    setObjectName(QStringLiteral("Form"));
    resize(524, 617);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The #Form selector matches the object name set above; renaming one without the other loses
    // the background.
    setStyleSheet(QStringLiteral("#Form {\nbackground: url(:/Resources/Launcher_Settings_Menu.png);\n}"));
    setWindowTitle(Tr("Settings"));

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    tabWidget = new CurrentPageTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setStyleSheet(QString());
    verticalLayout->addWidget(tabWidget);
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    lblAppStatus = new QLabel(this);
    lblAppStatus->setObjectName(QStringLiteral("lblAppStatus"));
    horizontalLayout->addWidget(lblAppStatus);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    okButton = new QPushButton(this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setText(Tr("OK"));
    horizontalLayout->addWidget(okButton);
    verticalLayout->addLayout(horizontalLayout);

    // Video
    auto* tab1 = new QWidget();
    tab1->setObjectName(QStringLiteral("tab_1"));
    auto* grid3 = new QGridLayout(tab1);
    grid3->setObjectName(QStringLiteral("gridLayout_3"));
    auto* label2 = new QLabel(tab1);
    label2->setObjectName(QStringLiteral("label_2"));
    label2->setText(Tr("Resolution"));
    grid3->addWidget(label2, 0, 0);
    cbboxResolutionList = new QComboBox(tab1);
    cbboxResolutionList->setObjectName(QStringLiteral("cbboxResolutionList"));
    // The position in this list is the value handed to GameConfig and the stored byte shown again
    // later, so reordering the items changes the meaning of saved settings.
    for (const char* item : {"853x480", "1280x720", "1366x768", "1920x1080"})
        cbboxResolutionList->addItem(Tr(item));
    grid3->addWidget(cbboxResolutionList, 0, 1);
    auto* label11 = new QLabel(tab1);
    label11->setObjectName(QStringLiteral("label_11"));
    label11->setText(Tr("Full screen"));
    grid3->addWidget(label11, 1, 0);
    cboxFullscreenMode = new QCheckBox(tab1);
    cboxFullscreenMode->setObjectName(QStringLiteral("cboxFullscreenMode"));
    grid3->addWidget(cboxFullscreenMode, 1, 1);
    auto* label12 = new QLabel(tab1);
    label12->setObjectName(QStringLiteral("label_12"));
    label12->setText(Tr("Show frame rate"));
    grid3->addWidget(label12, 2, 0);
    cboxShowFps = new QCheckBox(tab1);
    cboxShowFps->setObjectName(QStringLiteral("cboxShowFps"));
    grid3->addWidget(cboxShowFps, 2, 1);
    tabWidget->addTab(tab1, Tr("Video"));

    // Control
    auto* tab2 = new QWidget();
    tab2->setObjectName(QStringLiteral("tab_2"));
    auto* grid2 = new QGridLayout(tab2);
    grid2->setObjectName(QStringLiteral("gridLayout_2"));
    auto* label = new QLabel(tab2);
    label->setObjectName(QStringLiteral("label"));
    label->setText(Tr("Player"));
    grid2->addWidget(label, 1, 0);
    cbboxPlayers = new QComboBox(tab2);
    cbboxPlayers->setObjectName(QStringLiteral("cbboxPlayers"));
    grid2->addWidget(cbboxPlayers, 1, 2);
    auto* label3 = new QLabel(tab2);
    label3->setObjectName(QStringLiteral("label_3"));
    label3->setText(Tr("Choose between:"));
    grid2->addWidget(label3, 2, 0);
    rbtnKeyboard = new QRadioButton(tab2);
    rbtnKeyboard->setObjectName(QStringLiteral("rbtnKeyboard"));
    rbtnKeyboard->setText(Tr("Keyboard"));
    // Gives selectedDevice() a defined answer from the start, and matches the disabled controller
    // list below.
    rbtnKeyboard->setChecked(true);
    grid2->addWidget(rbtnKeyboard, 2, 1);
    rbtnController = new QRadioButton(tab2);
    rbtnController->setObjectName(QStringLiteral("rbtnController"));
    rbtnController->setText(Tr("Controller"));
    grid2->addWidget(rbtnController, 2, 2);
    cbboxControllers = new QComboBox(tab2);
    cbboxControllers->setObjectName(QStringLiteral("cbboxControllers"));
    cbboxControllers->setEnabled(false);
    cbboxControllers->setEditable(false);
    cbboxControllers->setMaximumWidth(200);
    grid2->addWidget(cbboxControllers, 4, 2);

    tableWidget = new QTableWidget(common::kActionCount, 2, tab2);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    QFont bold;
    bold.setBold(true);
    bold.setWeight(75);
    auto* headAction = new QTableWidgetItem(Tr("Action"));
    headAction->setFont(bold);
    tableWidget->setHorizontalHeaderItem(0, headAction);
    auto* headKey = new QTableWidgetItem(Tr("Key mapping"));
    headKey->setFont(bold);
    tableWidget->setHorizontalHeaderItem(1, headKey);
    for (int a = 0; a < common::kActionCount; ++a) {
        const char* header = a == common::kActionHeatUp ? "Heat Up / LT Button" : kActionLabels[a];
        tableWidget->setVerticalHeaderItem(a, new QTableWidgetItem(Tr(header)));
        // Only the label column is filled here; the items of column 1 are created by
        // updateDeviceActionMapping() when it first needs them.
        tableWidget->setItem(a, 0, new QTableWidgetItem(Tr(kActionLabels[a])));
    }
    tableWidget->verticalHeader()->setVisible(false);
    tableWidget->verticalHeader()->setMinimumSectionSize(30);
    tableWidget->verticalHeader()->setStretchLastSection(true);
    tableWidget->verticalHeader()->setProperty("showSortIndicator", false);
    tableWidget->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    tableWidget->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Nine rows at a time, so the dialog fits an 800-pixel screen; the rest scroll.
    tableWidget->setMaximumHeight(kKeyTableHeight);
    tableWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets eventFilter() catch Enter before the table or the dialog handles it.
    tableWidget->installEventFilter(this);
    // Cells can't be typed into; a double click or Enter opens the key grabber instead.
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget->setShowGrid(true);
    tableWidget->setSortingEnabled(false);
    tableWidget->setCornerButtonEnabled(false);
    tableWidget->horizontalHeader()->setDefaultSectionSize(200);
    tableWidget->horizontalHeader()->setMinimumSectionSize(50);
    tableWidget->horizontalHeader()->setCascadingSectionResizes(false);
    tableWidget->setToolTip(Tr("Double click or press Enter to assign a new key"));
    grid2->addWidget(tableWidget, 5, 0, 1, 3, Qt::AlignHCenter);
    tabWidget->addTab(tab2, Tr("Control"));

    // Language
    auto* tab3 = new QWidget();
    tab3->setObjectName(QStringLiteral("tab_3"));
    auto* grid = new QGridLayout(tab3);
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto* label4 = new QLabel(tab3);
    label4->setObjectName(QStringLiteral("label_4"));
    label4->setText(Tr("Language"));
    grid->addWidget(label4, 1, 0);
    cbboxGameLanguage = new QComboBox(tab3);
    cbboxGameLanguage->setObjectName(QStringLiteral("cbboxGameLanguage"));
    // Items are added in language number order, so the combo box index is the language number
    // itself.
    for (uint8_t language = 0; language < common::kGameLanguageCount; ++language)
        cbboxGameLanguage->addItem(Tr(common::LanguageName(language)));
    grid->addWidget(cbboxGameLanguage, 1, 1);
    auto* label5 = new QLabel(tab3);
    label5->setObjectName(QStringLiteral("label_5"));
    label5->setText(Tr("Audio Language"));
    grid->addWidget(label5, 2, 0);
    cbboxGameAudio = new QComboBox(tab3);
    cbboxGameAudio->setObjectName(QStringLiteral("cbboxGameAudio"));
    cbboxGameAudio->addItem(Tr("Japanese"));
    grid->addWidget(cbboxGameAudio, 2, 1);
    tabWidget->addTab(tab3, Tr("Language"));

    // Debug (taken out of the tab widget by the constructor)
    debugTab_ = new QWidget();
    debugTab_->setObjectName(QStringLiteral("tab_4"));
    auto* grid4 = new QGridLayout(debugTab_);
    grid4->setObjectName(QStringLiteral("gridLayout_4"));
    cboxP1Invcibility = AddDebugRow(grid4, debugTab_, 0, "label_6", "cboxP1Invcibility", "P1 invincibility");
    cboxP2Invcibility = AddDebugRow(grid4, debugTab_, 2, "label_7", "cboxP2Invcibility", "P2 invincibility");
    cboxUnlockAllScenarios = AddDebugRow(grid4, debugTab_, 3, "label_8", "cboxUnlockAllScenarios", "Unlock all scenarios");
    cboxUnlockAllGalleryElements = AddDebugRow(grid4, debugTab_, 4, "label_9", "cboxUnlockAllGalleryElements", "Unlock all gallery elements");
    cboxUnlockAllCharacters = AddDebugRow(grid4, debugTab_, 5, "label_10", "cboxUnlockAllCharacters", "Unlock all characters");
    // This page has to stay the fourth tab, because the constructor removes the one at index 3.
    tabWidget->addTab(debugTab_, Tr("Debug"));

    tabWidget->setCurrentIndex(0);
    // These initial selections, 1280x720 for the resolution, are made before any signal is
    // connected and so don't reach the configuration.
    cbboxResolutionList->setCurrentIndex(1);
    cbboxGameLanguage->setCurrentIndex(1);
}

// The order of construction lets these connections assume that all widgets and the configuration
// exist. Signals with no matching slot argument simply drop it, as with the player index, which
// the slots read back through shownPlayer().
void SettingsForm::connectSignals() {
    GameConfig* cfg = config_.get();
    connect(okButton, &QPushButton::clicked, this, &SettingsForm::closeSettingsDialog);
    connect(tableWidget, &QTableWidget::cellDoubleClicked, this, &SettingsForm::handleTableCellUIEvent);
    // The radio buttons and check boxes use clicked, which only user action emits. Code can
    // therefore call setChecked() to show a state without starting the slot.
    connect(rbtnKeyboard, &QRadioButton::clicked, this, &SettingsForm::loadKeyboardSettings);
    connect(rbtnController, &QRadioButton::clicked, this, &SettingsForm::updateControllerSettings);
    connect(this, &SettingsForm::deviceActionMappingChanged, this, &SettingsForm::updateDeviceActionMapping);
    connect(cbboxPlayers, qOverload<int>(&QComboBox::currentIndexChanged), this, &SettingsForm::loadPlayerSettings);
    connect(this, &SettingsForm::applicationStatus, this, &SettingsForm::updateAppStatus);
    connect(tabWidget, &QTabWidget::currentChanged, this, &SettingsForm::resizeWindow);
    connect(cbboxControllers, qOverload<int>(&QComboBox::currentIndexChanged), this, &SettingsForm::updatePlayerDevice);
    // activated also fires when the user picks the entry already shown, where currentIndexChanged
    // stays silent. A pick that changes the entry runs the slot twice, with the same result.
    connect(cbboxControllers, qOverload<int>(&QComboBox::activated), this, &SettingsForm::updatePlayerDevice);
    connect(cbboxResolutionList, qOverload<int>(&QComboBox::currentIndexChanged), cfg, &GameConfig::setScreenResolution);
    connect(cboxFullscreenMode, &QCheckBox::clicked, cfg, &GameConfig::enableFullscreen);
    connect(cboxShowFps, &QCheckBox::clicked, cfg, &GameConfig::displayFPS);
    connect(cbboxGameLanguage, qOverload<int>(&QComboBox::currentIndexChanged), cfg, &GameConfig::setTextLanguage);
    connect(cbboxGameAudio, qOverload<int>(&QComboBox::currentIndexChanged), cfg, &GameConfig::setAudioLanguage);
    connect(cboxP1Invcibility, &QCheckBox::clicked, cfg, &GameConfig::makePlayer1Invincible);
    connect(cboxP2Invcibility, &QCheckBox::clicked, cfg, &GameConfig::makePlayer2Invincible);
    connect(cboxUnlockAllScenarios, &QCheckBox::clicked, cfg, &GameConfig::unlockAllGameScenarios);
    connect(cboxUnlockAllGalleryElements, &QCheckBox::clicked, cfg, &GameConfig::unlockGallery);
    connect(cboxUnlockAllCharacters, &QCheckBox::clicked, cfg, &GameConfig::unlockAllCharacters);
    connect(this, &SettingsForm::gameConfigurationChanged, this, &SettingsForm::validateGameConfig);
}

// Shows the device that the configuration holds for the player at startup. Unlike
// loadPlayerSettings(), it isn't driven by a change of the player list.
void SettingsForm::showFirstPlayer() {
    DeviceHandle* device = config_->actionMap(shownPlayer()).device();
    if (device && device->type() == DeviceHandle::kJoystick) {
        rbtnController->setChecked(true);
        // With no joystick there is nothing to bind, so the key table is disabled and the device
        // stays as it is.
        if (!hasJoysticks()) {
            tableWidget->setEnabled(false);
            return;
        }
        cbboxControllers->setEnabled(true);
        // The index works as a row because joysticks are numbered by their position in the
        // manager's list.
        cbboxControllers->setCurrentIndex(device->index());
        updateDeviceActionMapping();
        return;
    }
    rbtnKeyboard->setChecked(true);
    loadKeyboardSettings();
}

// Copies the configuration into the widgets. The combo boxes send a changed index back to
// GameConfig, which is the value just read from it, while setChecked() doesn't trigger the clicked
// connections.
void SettingsForm::showStoredSettings() {
    ShowStoredIndex(cbboxResolutionList, config_->screenResolutionByte());
    cboxFullscreenMode->setChecked(config_->isFullScreenEnabled());
    cboxShowFps->setChecked(config_->isFpsDisplayEnabled());
    ShowStoredIndex(cbboxGameLanguage, config_->textLanguageByte());
    cboxP1Invcibility->setChecked(config_->isPlayer1Invincible());
    cboxP2Invcibility->setChecked(config_->isPlayer2Invincible());
    cboxUnlockAllScenarios->setChecked(config_->isAllScenariosUnlocked());
    cboxUnlockAllGalleryElements->setChecked(config_->isGalleryUnlocked());
    cboxUnlockAllCharacters->setChecked(config_->isCharactersUnlocked());
}

int SettingsForm::shownPlayer() const {
    const int p = cbboxPlayers->currentIndex();
    // An empty selection has index -1 and counts as the first player, so the result can be used as
    // an index without a check.
    return (p >= 0 && p < config_->playerCount()) ? p : 0;
}

// Answers from the widgets, not from the action map, so callers must set the radio buttons first.
// Returns null when the controller list has no valid selection.
DeviceHandle* SettingsForm::selectedDevice() const {
    if (rbtnKeyboard->isChecked()) return manager_.keyboard().get();
    const QModelIndex index = deviceModel_->index(cbboxControllers->currentIndex(), 0);
    // The model's internal pointer is untyped, so it must be cast to exactly the type stored in
    // it, JoystickDevice, before it converts to the base class.
    return index.isValid() ? static_cast<JoystickDevice*>(index.internalPointer()) : nullptr;
}

void SettingsForm::loadPlayerSettings() {
    DeviceHandle* device = config_->actionMap(shownPlayer()).device();
    if (device && device->type() == DeviceHandle::kJoystick) {
        // Checked before the load: moving the controller list can start updatePlayerDevice(),
        // which asks selectedDevice(). With the keyboard button still checked, that would give
        // this player the keyboard.
        rbtnController->setChecked(true);
        loadControllerSettings();
    } else {
        rbtnKeyboard->setChecked(true);
        loadKeyboardSettings();
    }
}

void SettingsForm::loadKeyboardSettings() {
    cbboxControllers->setEnabled(false);
    tableWidget->setEnabled(true);
    // Switches the player's current device at once. The joystick bindings stay in their own table
    // and come back when that controller is chosen again.
    config_->actionMap(shownPlayer()).setDevice(manager_.keyboard().get());
    updateDeviceActionMapping();
}

// Follows the action map: the controller list is moved to the player's device.
// updateControllerSettings() goes the other way and gives the player the controller that the list
// shows.
void SettingsForm::loadControllerSettings() {
    if (!hasJoysticks()) {
        tableWidget->setEnabled(false);
        return;
    }
    cbboxControllers->setEnabled(true);
    tableWidget->setEnabled(true);
    DeviceHandle* device = config_->actionMap(shownPlayer()).device();
    cbboxControllers->setCurrentIndex(device ? device->index() : 0);
    // Called explicitly because setCurrentIndex() emits nothing when the index is unchanged, for
    // instance when both players use controller 0.
    updateDeviceActionMapping();
}

void SettingsForm::updateControllerSettings() {
    if (!hasJoysticks()) {
        tableWidget->setEnabled(false);
        return;
    }
    cbboxControllers->setEnabled(true);
    tableWidget->setEnabled(true);
    // setDevice() ignores null, so without a valid list selection the player keeps the previous
    // device.
    config_->actionMap(shownPlayer()).setDevice(selectedDevice());
    emit deviceActionMappingChanged();
    updateDeviceActionMapping();
}

// Runs when the controller list changes, whether by the user or by code, and stores what
// selectedDevice() returns for the shown player. Emitting the signal refreshes the key table.
void SettingsForm::updatePlayerDevice() {
    DeviceHandle* device = selectedDevice();
    if (!device) return;
    config_->actionMap(shownPlayer()).setDevice(device);
    emit deviceActionMappingChanged();
}

// Redraws column 1 for the shown player from the action maps and marks conflicts. It writes no
// bindings, so it can be called as often as needed.
void SettingsForm::updateDeviceActionMapping() {
    const int p = shownPlayer();
    const PlayerActionMap& mine = config_->actionMap(p);
    // 1 - p turns 0 into 1 and 1 into 0, so this works for exactly two players.
    const PlayerActionMap& other = config_->actionMap(1 - p);
    for (int a = 0; a < common::kActionCount; ++a) {
        const InputDeviceEvent* theirs = other.entry(a);
        const InputDeviceEvent* own = mine.entry(a);
        // A row is marked when the other player has the same input on the same action, or when the
        // shown player uses the input for two actions. Null entries, from a device without a
        // table, don't count as a conflict.
        const bool conflict = (theirs && own && *theirs == *own) || mine.isDuplicated(a);
        QTableWidgetItem* item = tableWidget->item(a, 1);
        if (!item) {
            item = new QTableWidgetItem();
            tableWidget->setItem(a, 1, item);
        }
        item->setBackground(conflict ? kConflictColour : kNormalColour);
        item->setText(mine.actionCodeName(a));
    }
    // Sent after the rows are done, so the check of OK follows each refresh.
    emit gameConfigurationChanged();
}

// Counts the joysticks opened by the last init(); it doesn't look for new ones.
unsigned int SettingsForm::updateJoystickList() {
    return static_cast<unsigned int>(manager_.joysticks().size());
}

// Lets OK be pressed only for a valid configuration and shows the reason otherwise. A result
// outside the three named cases disables OK and leaves the status text unchanged.
void SettingsForm::validateGameConfig() {
    switch (config_->validate()) {
    case GameConfig::kValid:
        okButton->setEnabled(true);
        emit applicationStatus(Tr("Ready"));
        break;
    case GameConfig::kSharedDevice:
        okButton->setEnabled(false);
        emit applicationStatus(Tr("Players are using the same non-shareable device"));
        break;
    case GameConfig::kDuplicateCodes:
        okButton->setEnabled(false);
        emit applicationStatus(Tr("Duplicate action-key mappings found"));
        break;
    default:
        okButton->setEnabled(false);
        break;
    }
}

bool SettingsForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tableWidget && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Without a current row, currentRow() is -1 and Enter gets its normal handling.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && tableWidget->currentRow() >= 0) {
            handleTableCellUIEvent(tableWidget->currentRow(), tableWidget->currentColumn());
            // Consumes the key; passed on, it could reach the dialog, where Enter presses the
            // default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SettingsForm::handleTableCellUIEvent(int row, int column) {
    // The action labels in column 0 don't start an assignment.
    if (column != 1) return;
    Q_UNUSED(row);
    DeviceHandle* device = selectedDevice();
    if (!device) return;  // nothing to listen to
    KeyGrabberWidget grabber(this, device);
    connect(&grabber, &KeyGrabberWidget::signalInputDeviceEvent, this, &SettingsForm::registerInputEvent);
    // exec() runs its own event loop and returns once the grabber closes, so the grabber can live
    // on the stack. registerInputEvent() runs inside this call.
    grabber.exec();
}

void SettingsForm::registerInputEvent(InputDeviceEvent event) {
    if (event.code == 0) return;
    // The event doesn't say which action it is for, so the row comes from the table's current
    // cell, which must not change while the grabber is open.
    const int row = tableWidget->currentRow();
    if (row < 0 || row >= common::kActionCount) return;
    // The entry goes into the table of the event's device, which is the device the grabber was
    // polling.
    config_->actionMap(shownPlayer()).setEntry(row, event);
    emit deviceActionMappingChanged();
    // Clears the current cell last, since the row was read from it. Another Enter then does
    // nothing here until a cell is chosen.
    tableWidget->setCurrentCell(-1, -1);
}

void SettingsForm::updateAppStatus(const QString& info) { lblAppStatus->setText(info); }

// Fits the fixed-size dialog to the current page. It runs on each tab change and once at the end
// of construction.
void SettingsForm::resizeWindow() {
    for (int i = 0; i < tabWidget->count(); ++i) {
        QWidget* page = tabWidget->widget(i);
        // Ignored is the mark that CurrentPageTabWidget::sizeHint() looks for, so the policies
        // must be set before the size hints are read below.
        if (i == tabWidget->currentIndex()) page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        else page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    }
    setFixedSize(minimumSizeHint());
    setFixedSize(sizeHint());
    if (layout()) layout()->activate();
}

void SettingsForm::closeSettingsDialog() {
    // Checked again here so that saving doesn't depend on the OK button's state being up to date.
    if (config_->validate() != GameConfig::kValid) return;
    if (!config_->serialize(settingsPath_.toLocal8Bit().constData())) {
        emit applicationStatus(Tr("Could not save setting.cfg"));
        // A failed write keeps the dialog open with the values in place, so the user can try
        // again. accept() is reached only after the file has been written.
        return;
    }
    accept();
}
