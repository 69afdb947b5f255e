// Renders QM's main window and its dialogs, in English and in Japanese, to
// PNG files: the main window after start-up on the simulated unit and after
// an EPV, and every dialog.  Run with QT_QPA_PLATFORM=offscreen (the
// screenshot script does).  Usage: qm-screenshots DIR
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/images.h"
#include "engine/loghistory.h"
#include "engine/notify.h"
#include "support/eventwait.h"
#include "engine/setupdialog.h"
#include "checks/crc32.h"
#include "sim/host.h"
#include "qm/cqmqmrview.h"
#include "screenshots/shots.h"
#include "support/stockedunit.h"
#include "qm/serialepv.h"
#include "qm/serialepvdialog.h"
#include "qt/aboutdialog.h"
#include "qt/customsecdialog.h"
#include "qt/dialogs.h"
#include "qt/language.h"
#include "qt/loghistorydialog.h"
#include "qt/mainframe.h"
#include "qt/settinglistdialog.h"
#include "qt/setupdialog.h"

using namespace qmr::app;
using qmrtest::save;
using qmrtest::settle;
using qmrtest::shootNextBox;
using qmrtest::shootSetup;
using qmrtest::startAndShootMain;
using qmrtest::waitUntil;

namespace {

// A unit that holds the class-1 and class-3 parameter files, the demo
// setting and an image.
void prepareUnit()
{
    // Each language run starts from an emptied simulated unit, so both runs stock the same two
    // parameter files and nothing is left over from the previous run.
    resetSimulatedUnit();
    stockSimulatedUnit(QM_EXAMPLES_DIR, "class3.prs", nullptr, 0);
    stockSimulatedUnit(QM_EXAMPLES_DIR, "class1.prs", "demo.set", 0x1000);
}

// Called once per language by screenshotMain; every picture saved here ends in the tag, so the
// English and Japanese sets do not overwrite each other.
void shoot(Language lang)
{
    const QString tag = lang == Language::English ? QStringLiteral("en") : QStringLiteral("ja");
    Translations translations;
    // The translations are installed before any widget is built, and the object stays alive until
    // shoot returns, so every window below is drawn in lang.
    translations.install(lang);
    prepareUnit();

    QmLogic::Options options;
    options.english = lang == Language::English;
    options.programFolder = QCoreApplication::applicationDirPath();
    CMainFrame* frame = makeQmFrame();
    auto* view = new CQMQMRView(frame, options);
    // The trace box is checked before the start, so all the main-window shots show it checked.
    view->traceBox()->setChecked(true);
    frame->show();
    QmLogic& logic = view->logic();
    // startAndShootMain has already waited for a context, an idle program and a ready device, and
    // saved "main", so the EPV can be triggered right away.
    startAndShootMain(logic, frame, tag);
    logic.trigger(Action::Epv);
    // A timeout here is not reported: the picture is saved anyway, showing whatever the log holds
    // after 15 s.
    waitUntil([&] { return view->logPane()->toPlainText().contains(QStringLiteral("PROGRESS 100 Completion")) && logic.idle(); });
    save(frame, QStringLiteral("main-epv"), tag);
    qmrtest::shootScreenSizes(frame, tag);

    // If the start failed, ctx is null; only the Setup and serial-EPV dialogs need it and are
    // skipped, and the others are still shot.
    FlshContext* ctx = logic.context();
    // The parameter files and setting slots are read once and shared by the Setup, setting-list
    // and setting-update dialogs.
    const QList<PrmListEntry> prms = logic.unitParameterFiles();
    const QList<SlotRow> rows = logic.unitSettingSlots();

    if (ctx) {
        // The Setup dialog with the unit's setting loaded.
        SetupDialogLogic::Inputs in;
        in.prms = prms;
        in.settingSlots = rows;
        in.defaultSlot = 0;
        in.setName = QStringLiteral("DEMO NM78F0511 EPV");
        in.caption = QStringLiteral("Quillmarker");
        // shootSetup cancels the dialog after saving it, so nothing is written to the simulated
        // unit.
        shootSetup(ctx, *view, view, in, tag);
    }
    {
        SettingListLogic list(*view, ListMode::Select, rows, prms, 0);
        SettingListDialog dialog(list, view);
        dialog.show();
        save(&dialog, QStringLiteral("setting-list"), tag);
    }
    {
        SettingUpdateLogic update(*view, prms, QString());
        SettingUpdateDialog dialog(update, view);
        dialog.nameEdit()->setText(QStringLiteral("NEW SETTING"));
        dialog.show();
        save(&dialog, QStringLiteral("setting-update"), tag);
    }
    {
        CCustomSecDialog dialog(view);
        dialog.setNameFilters({qtFilter({QCoreApplication::translate("ProgramEngine", "Hex files(*.hex;*.s)"), QStringLiteral("*.hex;*.s")}),
                               qtFilter({QCoreApplication::translate("ProgramEngine", "All files(*.*)"), QStringLiteral("*")})});
        // The filter patterns are hidden, so only the translated filter names appear in the
        // picture.
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        dialog.setDirectory(QString::fromUtf8(QM_EXAMPLES_DIR));
        // A fixed size keeps the file dialog's picture the same size in both languages.
        dialog.resize(860, 480);
        dialog.show();
        save(&dialog, QStringLiteral("hex-file"), tag);
    }
    {
        std::array<uint16_t, 32> ng{};
        // The entries cycle through three values: i = 0 gives 40, i = 1 gives 15, i = 2 gives 11,
        // then 40 again at i = 3, and so on for all 32.
        for (size_t i = 0; i < ng.size(); ++i) ng[i] = uint16_t(i % 3 == 0 ? 40 : i % 3 == 1 ? 15 : 11);
        LogHistoryLogic history(*view, 1, 1234, 40, ng, lang == Language::English);
        LogHistoryDialog dialog(history, view);
        dialog.show();
        save(&dialog, QStringLiteral("log-history"), tag);
    }
    if (ctx) {
        QObject receiver;
        // The progress callback does nothing, because the serial-EPV dialog is only shown and
        // never run.
        NotifyPort port(&receiver, [](uint32_t) {});
        SerialEpvLogic serial(ctx, *view, port.window(), 0xFFFF);
        serial.caption = QStringLiteral("Quillmarker");
        serial.open();
        SerialEpvDialog dialog(serial, view);
        dialog.data->setText(QStringLiteral("1a2b"));
        dialog.show();
        save(&dialog, QStringLiteral("serial-epv"), tag);
        // close() ends what open() started before the dialog and the port go out of scope.
        serial.close();
    }
    {
        AboutDialog dialog(QStringLiteral("Quillmarker"), QStringLiteral(":/icons/qm.svg"), aboutRows(logic.aboutTexts()), nullptr,
                           view);
        dialog.show();
        save(&dialog, QStringLiteral("about"), tag);
    }
    {
        // The checksum box is filled from 2048 bytes of one repeated value rather than from the
        // unit's data.
        std::vector<uint8_t> upload(0x800, 0x5A);
        Fp4Sums sums = fp4Sums(upload.data(), uint32_t(upload.size()));
        // The callback turns each context/text pair into its translated string, so the checksum
        // text follows lang.
        std::string text = checksumDisplayText(uint32_t(upload.size()), "1A2B", sums, [](const char* c, const char* t) {
            return QCoreApplication::translate(c, t).toStdString();
        });
        QMessageBox box(view);
        box.setWindowTitle(QCoreApplication::translate("ProgramEngine", "Checksum"));
        box.setIcon(QMessageBox::Information);
        box.setText(QString::fromStdString(text));
        // The label is found by QMessageBox's own object name; a fixed-width font gives each
        // character the same width in the picture.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        box.show();
        save(&box, QStringLiteral("checksum"), tag);
    }
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillmarker"),
                        QCoreApplication::translate("ProgramEngine", " May I finish a program? "), QMessageBox::Ok | QMessageBox::Cancel,
                        view);
        box.show();
        save(&box, QStringLiteral("exit"), tag);
    }
    // Closing without asking skips the exit question; settle then lets pending events run before
    // the next window is built.
    frame->closeWithoutAsking();
    delete frame;
    settle();

    // A unit with a parameter file only: the status bar says the Setup comes next.
    resetSimulatedUnit();
    // Stocking the class-1 file without a setting leaves the unit with a parameter file only,
    // which is what the "main-next" status bar shows.
    stockSimulatedUnit(QM_EXAMPLES_DIR, "class1.prs", nullptr, 0);
    qmrtest::shootFreshMain<CQMQMRView>(makeQmFrame(), options, QStringLiteral("main-next"), tag);
}

}  // namespace

// An empty prefix gives plain names such as main-en.png, unlike the gang tool's gang- names.
int main(int argc, char** argv) { return qmrtest::screenshotMain(argc, argv, "qm-screenshots", "", ":/icons/qm.svg", shoot); }
