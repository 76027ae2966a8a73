// The launcher's main window: the picture with "Play" and "Settings".
#pragma once

#include <QDialog>
#include <QSize>
#include <QStringList>

class QPushButton;

// Registers the pictures and the icon compiled into the launcher.
void InitLauncherResources();

class Shell : public QDialog {
    Q_OBJECT
public:
    // gameArguments: what the game is started with (the launcher's own
    // arguments, without its program name).
    explicit Shell(QWidget* parent = nullptr, QStringList gameArguments = {});

    // The window size for a screen's available size: a height of 0.33 of the
    // larger side and the picture's 500:685 proportion.
    static QSize sizeForScreen(QSize available);

    // Writes the default settings file when there is none and starts "kd10"
    // from the working directory. False when the game could not be started
    // (reported on stderr and in a message box; the window then stays).
    bool startGame();

public slots:
    void openSettingsForm();
    void runGame();

private:
    QStringList gameArguments_;
    QPushButton* btnPlay = nullptr;
    QPushButton* btnSettings = nullptr;
};
