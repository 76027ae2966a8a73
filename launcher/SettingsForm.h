// The settings dialog: video, control and language tabs over a GameConfig
// loaded from "setting.cfg"; OK is enabled only while the configuration is
// valid and writes the file.
#pragma once

#include <QDialog>

#include <memory>

#include "launcher/GameConfig.h"
#include "launcher/InputDevices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class DeviceListModel;

class SettingsForm : public QDialog {
    Q_OBJECT
public:
    // settingsPath: the file read at construction and written by OK.
    explicit SettingsForm(QWidget* parent = nullptr, QString settingsPath = QStringLiteral("setting.cfg"));
    ~SettingsForm() override;

    DeviceHandle* selectedDevice() const;
    // What was wrong with the settings file when the dialog read it (one line
    // per problem), empty when the game takes it as it is or it is missing.
    // The dialog tells it once, in a message box, when first shown.
    const QString& settingsFileProblem() const { return fileProblem_; }
    GameConfig& config() { return *config_; }
    InputDeviceManager& devices() { return manager_; }

signals:
    void deviceActionMappingChanged();
    void gameConfigurationChanged();
    void applicationStatus(const QString& info);

public slots:
    void closeSettingsDialog();
    void loadPlayerSettings();
    void loadKeyboardSettings();
    void loadControllerSettings();
    void updateControllerSettings();
    void handleTableCellUIEvent(int row, int column);
    void updateDeviceActionMapping();
    unsigned int updateJoystickList();
    void updatePlayerDevice();
    void validateGameConfig();
    void registerInputEvent(InputDeviceEvent event);
    void updateAppStatus(const QString& info);
    void resizeWindow();

protected:
    void showEvent(QShowEvent* event) override;
    // Enter or Return on a key cell starts a rebinding, as a double click does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void connectSignals();
    void showFirstPlayer();
    void showStoredSettings();
    int shownPlayer() const;
    bool hasJoysticks() const { return !manager_.joysticks().empty(); }

    QString settingsPath_;
    QString fileProblem_;
    bool problemTold_ = false;
    InputDeviceManager manager_;
    std::shared_ptr<GameConfig> config_;
    std::unique_ptr<DeviceListModel> deviceModel_;

    QTabWidget* tabWidget = nullptr;
    QLabel* lblAppStatus = nullptr;
    QPushButton* okButton = nullptr;
    QComboBox* cbboxResolutionList = nullptr;
    QCheckBox* cboxFullscreenMode = nullptr;
    QCheckBox* cboxShowFps = nullptr;
    QComboBox* cbboxPlayers = nullptr;
    QRadioButton* rbtnKeyboard = nullptr;
    QRadioButton* rbtnController = nullptr;
    QComboBox* cbboxControllers = nullptr;
    QTableWidget* tableWidget = nullptr;
    QComboBox* cbboxGameLanguage = nullptr;
    QComboBox* cbboxGameAudio = nullptr;
    QCheckBox* cboxP1Invcibility = nullptr;
    QCheckBox* cboxP2Invcibility = nullptr;
    QCheckBox* cboxUnlockAllScenarios = nullptr;
    QCheckBox* cboxUnlockAllGalleryElements = nullptr;
    QCheckBox* cboxUnlockAllCharacters = nullptr;
    QWidget* debugTab_ = nullptr;
};
