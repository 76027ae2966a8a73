/*
 * Builds the launcher window and carries out its two buttons: one opens the settings dialog
 * modally, the other starts the game as a separate process and then closes the window. The
 * constructor registers the compiled-in resources before it uses a picture, then lays out the
 * buttons and sizes the window from the primary screen. A start first looks for the settings file,
 * and both that file and the game program are taken from the working directory.
 */
#include "launcher/Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cstdio>

#include "launcher/GameConfig.h"
#include "launcher/InputDevices.h"
#include "launcher/SettingsForm.h"

// Q_INIT_RESOURCE declares an external function and cannot be used inside a namespace, so this
// stays at global scope.
void InitLauncherResources() { Q_INIT_RESOURCE(launcher_resources); }

namespace {

const char kSettingFile[] = "setting.cfg";
const char kGameProgram[] = "kd10";

// Looks texts up in the context "Dialog", where tr() would use the class name; without a
// translation the text comes back unchanged.
QString Tr(const char* text) { return QCoreApplication::translate("Dialog", text); }

}  // namespace

Shell::Shell(QWidget* parent, QStringList gameArguments)
    : QDialog(parent, Qt::WindowFlags()), gameArguments_(std::move(gameArguments)) {
    InitLauncherResources();
    setWindowFlags(windowFlags() & Qt::WindowMaximizeButtonHint);

    // The style sheet below selects by this name; under another one "#Dialog" matches nothing and
    // the background is lost.
    setObjectName(QStringLiteral("Dialog"));
    resize(474, 389);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMaximumSize(474, 16777215);
    setWindowIcon(QIcon(QStringLiteral(":/Resources/kdicon.ico")));
    setStyleSheet(QStringLiteral(
        "#Dialog {\nbackground-image: url(:/Resources/KDRE_LAUNCHER_STEAM.png);\n"
        "border-image: url(:/Resources/KDRE_LAUNCHER_STEAM.png) 0 0 0 0 stretch stretch;\n}"));
    setWindowTitle(Tr("Karvelund"));

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // The two expanding spacers take the spare room and so push the buttons to the lower right.
    horizontalLayout->addItem(new QSpacerItem(30, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* verticalLayout2 = new QVBoxLayout();
    verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    btnPlay = new QPushButton(this);
    btnPlay->setObjectName(QStringLiteral("btnPlay"));
    btnPlay->setText(Tr("Play"));
    verticalLayout2->addWidget(btnPlay);
    btnSettings = new QPushButton(this);
    btnSettings->setObjectName(QStringLiteral("btnSettings"));
    btnSettings->setText(Tr("Settings"));
    verticalLayout2->addWidget(btnSettings);
    horizontalLayout->addLayout(verticalLayout2);
    verticalLayout->addLayout(horizontalLayout);

    // Without a primary screen the 474 x 389 set above stays.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = sizeForScreen(screen->availableSize());
        setFixedWidth(size.width());
        setFixedHeight(size.height());
    }

    connect(btnSettings, &QPushButton::clicked, this, &Shell::openSettingsForm);
    connect(btnPlay, &QPushButton::clicked, this, &Shell::runGame);
}

QSize Shell::sizeForScreen(QSize available) {
    const float w = static_cast<float>(available.width());
    const float h = static_cast<float>(available.height());
    if (w <= 0.0f || h <= 0.0f) return QSize(0, 0);
    const float r = w / h;
    float width1, height;
    // The ratio cancels out, so both sides start as 0.33 of the larger one: 1920 x 1080 gives
    // 633.6 for each, and the narrowing below makes that 462 x 633 after truncation.
    if (r < 1.0f) {
        width1 = w * 0.33f * (1.0f / r);
        height = h * 0.33f;
    } else {
        width1 = h * 0.33f * r;
        height = w * 0.33f;
    }
    const float width = static_cast<float>(static_cast<double>(width1) * 0.7299270072992701);
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

void Shell::openSettingsForm() {
    SettingsForm form(this);
    form.exec();
}

bool Shell::startGame() {
    const QFileInfo settings(QString::fromLatin1(kSettingFile));
    // A directory of that name counts as no settings file. A failed write is only reported, and
    // the start goes on.
    if (!settings.exists() || settings.isDir()) {
        InputDeviceManager devices;
        devices.init();
        GameConfig defaults(&devices);
        if (!defaults.serialize(kSettingFile))
            std::fprintf(stderr, "launcher: could not write the default %s\n", kSettingFile);
    }

    // By absolute path: a bare name would be searched for in PATH.
    const QString program = QDir::current().absoluteFilePath(QString::fromLatin1(kGameProgram));
    qint64 pid = 0;
    // Detached, so the game keeps running after the launcher exits.
    if (QProcess::startDetached(program, gameArguments_, QDir::currentPath(), &pid)) return true;

    const QString message = Tr("Could not start the game (%1).").arg(program);
    std::fprintf(stderr, "launcher: %s\n", qPrintable(message));
    QMessageBox::critical(this, windowTitle(), message);
    return false;
}

void Shell::runGame() {
    if (startGame()) close();
}
