// What the programs' screenshot tools share: the folder the pictures go to,
// a window rendered to a PNG file, the message box that opens next, the
// program's start and its Setup dialog, and the tool's main (the simulated
// link, the application, English then Japanese).
#pragma once

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "engine/notify.h"
#include "engine/setupdialog.h"
#include "qt/language.h"
#include "qt/mainframe.h"
#include "qt/setupdialog.h"
#include "support/eventwait.h"

namespace qmrtest {

struct ShotFolder {
    QString dir, prefix;  // prefix: before every picture's name
    const char* tool = "screenshots";
    int failures = 0;
};
inline ShotFolder& shotFolder()
{
    static ShotFolder f;
    return f;
}

inline bool waitUntil(const std::function<bool()>& cond, int ms = 15000) { return qmr::app::processEventsUntil(cond, ms); }

// Lets the window paint what the last events changed (a frame of the
// window is 150 ms).
inline void settle()
{
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

// Renders w to <prefix><name>-<lang>.png.
inline void save(QWidget* w, const QString& name, const QString& lang)
{
    settle();
    ShotFolder& f = shotFolder();
    const QPixmap p = w->grab();
    const QString path = QDir(f.dir).filePath(f.prefix + name + "-" + lang + ".png");
    if (p.isNull() || p.width() < 50 || p.height() < 30 || !p.save(path)) {
        std::fprintf(stderr, "%s: %s could not be rendered\n", f.tool, qPrintable(path));
        ++f.failures;
        return;
    }
    std::printf("%s (%dx%d)\n", qPrintable(path), p.width(), p.height());
}

// Saves the next message box that opens under this name, then closes it.
inline void shootNextBox(const QString& name, const QString& lang)
{
    auto tries = std::make_shared<int>(400);
    auto check = std::make_shared<std::function<void()>>();
    *check = [name, lang, tries, check] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                save(box, name, lang);
                box->accept();
                return;
            }
        }
        if (--*tries > 0) QTimer::singleShot(10, *check);
    };
    QTimer::singleShot(10, *check);
}

// Starts the program on the simulated unit, waits until its device commands
// are ready and saves the main window as "main".
template <class Logic>
void startAndShootMain(Logic& logic, QWidget* frame, const QString& lang)
{
    logic.start();
    if (!waitUntil([&] { return logic.context() && logic.idle() && logic.deviceReady(); })) {
        std::fprintf(stderr, "%s: the start command did not finish (%s)\n", shotFolder().tool, qPrintable(lang));
        ++shotFolder().failures;
    }
    save(frame, QStringLiteral("main"), lang);
}

// The main window as it opens on a 1280x720, a 1366x768 and a 1920x1080
// screen (main-1280x720, ...) and at its smallest size (main-min); then
// back at the size it had.
inline void shootScreenSizes(qmr::app::CMainFrame* frame, const QString& lang)
{
    const QSize was = frame->size();
    for (QSize screen : {QSize(1280, 720), QSize(1366, 768), QSize(1920, 1080)}) {
        frame->resize(qmr::app::CMainFrame::firstSize(frame->sizeHint(), frame->minimumSize(), screen));
        save(frame, QStringLiteral("main-%1x%2").arg(screen.width()).arg(screen.height()), lang);
    }
    frame->resize(frame->minimumSize());
    save(frame, QStringLiteral("main-min"), lang);
    frame->resize(was);
}

// A fresh main window started on the simulated unit as it now is, saved
// under name, then closed.
template <class View, class Options>
void shootFreshMain(qmr::app::CMainFrame* frame, const Options& options, const QString& name, const QString& lang)
{
    auto* view = new View(frame, options);
    frame->show();
    view->logic().start();
    waitUntil([&] { return view->logic().context() && view->logic().idle(); });
    save(frame, name, lang);
    frame->closeWithoutAsking();
    delete frame;
    settle();
}

// The Setup dialog with the unit's setting loaded, saved as "setup"; it is
// cancelled, so nothing goes to the unit.
inline void shootSetup(FlshContext* ctx, qmr::app::Screen& screen, QWidget* parent,
                       const qmr::app::SetupDialogLogic::Inputs& in, const QString& lang)
{
    QObject receiver;
    qmr::app::SetupDialogLogic* active = nullptr;
    qmr::app::NotifyPort port(&receiver, [&](uint32_t) {
        if (active) active->onProgress();
    });
    qmr::app::SetupDialogLogic setup(ctx, screen, port.window(), in);
    active = &setup;
    {
        qmr::app::SetupDialog dialog(setup, parent);
        setup.open();
        waitUntil([&] { return !setup.loading(); });
        dialog.show();
        save(&dialog, QStringLiteral("setup"), lang);
        setup.cancel();
    }
    active = nullptr;
}

// The tool's main: "TOOL DIR"; shoot renders everything in one language.
inline int screenshotMain(int argc, char** argv, const char* tool, const char* prefix, const char* icon,
                          const std::function<void(qmr::app::Language)>& shoot)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", tool);
        return 2;
    }
    setenv("QMR_LINK", "sim", 1);
    setenv("QMR_SIM_DIR", "", 1);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillmarker"));
    QApplication::setApplicationName(QString::fromLatin1(tool));
    QApplication::setWindowIcon(QIcon(QString::fromLatin1(icon)));
    ShotFolder& f = shotFolder();
    f.dir = QString::fromLocal8Bit(argv[1]);
    f.prefix = QString::fromLatin1(prefix);
    f.tool = tool;
    QDir().mkpath(f.dir);
    shoot(qmr::app::Language::English);
    shoot(qmr::app::Language::Japanese);
    return f.failures ? 1 : 0;
}

}  // namespace qmrtest
