// The widgets themselves, offscreen: the progress bar's two text colours,
// the Setup dialog showing and feeding its model, the frame's menus and
// toolbar, and the language switch.
#include "fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTreeWidget>
#include <QMetaEnum>
#include <QSet>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include <QApplication>

#include <atomic>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include "engine/librarytitles.h"
#include "support/layoutcheck.h"
#include "qm/cqmqmrview.h"
#include "qm/serialepvdialog.h"
#include "qt/customsecdialog.h"
#include "qt/dialogs.h"
#include "qt/language.h"
#include "qt/mainframe.h"
#include "qt/settinglistdialog.h"
#include "qt/setupdialog.h"
#include "qt/textprogressbar.h"

using namespace qmtest;

namespace {

// Counts the pixels of exactly colour c inside r, both edges included, so QRect(3, 3, 140, 18)
// covers x 3 to 142 and y 3 to 20. The comparison is exact, so callers convert the grabbed image
// to RGB32 first.
int countColour(const QImage& img, const QRect& r, QRgb c)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += img.pixel(x, y) == c;
    return n;
}

TEST(Widgets, TheProgressBarDrawsItsTextInTwoColours)
{
    CTextProgressBar bar;
    QPalette p;
    p.setColor(QPalette::Button, Qt::white);
    p.setColor(QPalette::Highlight, Qt::blue);
    p.setColor(QPalette::HighlightedText, Qt::yellow);
    p.setColor(QPalette::WindowText, Qt::red);
    bar.setPalette(p);
    QFont f = bar.font();
    f.setPixelSize(16);
    // With antialiasing off, glyph pixels take exactly the palette colours; blended edge pixels
    // would match none of the exact colours counted below.
    f.setStyleStrategy(QFont::NoAntialias);
    bar.setFont(f);
    // At 300 px wide and position 50 of 0 to 100, the fill ends near x = 150. The two sample
    // rectangles (x 3 to 142 and 157 to 296) stay clear of that edge and of the frame.
    bar.resize(300, 24);
    bar.setRange(0, 100);
    bar.setPosition(50);
    // A long run of wide glyphs, so the text crosses the fill edge and lands in both sample
    // rectangles.
    bar.setText(QStringLiteral("MMMMMMMMMMMMMMMMMMMMMM"));  // across the middle
    // grab() renders the widget offscreen; converting to RGB32 gives opaque pixels that compare
    // directly with qRgb values.
    QImage img = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRect left(3, 3, 140, 18), right(157, 3, 140, 18);
    // The lower bounds are loose because exact pixel counts depend on the font. The zero counts
    // are what prove that each half uses only its own colours.
    EXPECT_GT(countColour(img, left, qRgb(0, 0, 255)), 100);   // the filled part
    EXPECT_EQ(countColour(img, right, qRgb(0, 0, 255)), 0);
    EXPECT_GT(countColour(img, left, qRgb(255, 255, 0)), 10);  // text over it in the highlight-text colour
    EXPECT_EQ(countColour(img, left, qRgb(255, 0, 0)), 0);
    EXPECT_GT(countColour(img, right, qRgb(255, 0, 0)), 10);   // elsewhere in the text colour
    EXPECT_EQ(countColour(img, right, qRgb(255, 255, 0)), 0);
    // At position 0 nothing is filled, so no highlight pixel may appear anywhere inside the frame.
    bar.setPosition(0);
    img = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(countColour(img, QRect(3, 3, 294, 18), qRgb(0, 0, 255)), 0);
}

TEST(Widgets, TheSetupDialogShowsTheModelAndPassesTheUsersChoicesOn)
{
    Unit::reset();
    // Unit::store() is the step that makes the unit ready in the smallest-size test below; the
    // setup dialog needs a started session on such a unit.
    Unit::store();
    Session s;
    ASSERT_TRUE(s.start());
    bool checked = false;
    // The screen hook runs where the dialog would be shown. The test builds the real SetupDialog
    // on the logic and drives it by hand, so every check runs inside this callback. An ASSERT here
    // returns only from the lambda, and `checked` then stays false.
    s.screen.setup = [&](SetupDialogLogic& d) {
        SetupDialog dialog(d);
        const Controls& c = d.controls();
        ASSERT_EQ(dialog.device->count(), int(c.device.items.size()));
        EXPECT_EQ(dialog.device->currentIndex(), c.device.selected);
        EXPECT_EQ(dialog.settingName->text(), QString::fromStdString(c.setName.text));
        EXPECT_EQ(dialog.method->currentText(), QString::fromStdString(c.method.text()));
        EXPECT_TRUE(dialog.okButton->isEnabled());
        // The user picks another method: the model follows, the speed list is rebuilt.
        int other = dialog.method->currentIndex() == 0 ? 1 : 0;
        ASSERT_GT(dialog.method->count(), 1);
        dialog.method->setCurrentIndex(other);
        // setCurrentIndex() does not emit activated(), which Qt sends only for user interaction,
        // so the signal is emitted by hand to act like the user.
        Q_EMIT dialog.method->activated(other);
        EXPECT_EQ(c.method.selected, other);
        EXPECT_EQ(dialog.speed->count(), int(c.speed.items.size()));
        EXPECT_EQ(dialog.speed->currentText(), QString::fromStdString(c.speed.text()));
        dialog.settingName->setText(QStringLiteral("TYPED"));
        // setText() likewise does not emit textEdited(), so the model only follows once the signal
        // is emitted.
        Q_EMIT dialog.settingName->textEdited(QStringLiteral("TYPED"));
        EXPECT_EQ(c.setName.text, "TYPED");
        // A chip-erase prohibition warns through the screen and stays checked.
        dialog.security[kChipErase]->click();
        EXPECT_TRUE(c.security[kChipErase].checked);
        EXPECT_EQ(s.screen.messages.back().caption, QStringLiteral("Attention"));
        // OK closes the dialog and hands the choices back; the session then goes on to initialise,
        // which the log line below waits for.
        dialog.okButton->click();
        checked = true;
    };
    s.trigger(Action::Setup);
    ASSERT_TRUE(s.waitLog(QStringLiteral("Initialization Completion")));
    EXPECT_TRUE(checked);
    EXPECT_EQ(s.screen.form.setting, QStringLiteral("TYPED"));
    // Bit 0 of that byte in the settings record is cleared when chip erase is prohibited.
    EXPECT_EQ(s.ctx()->settingsRecord[0x64] & 1, 0);  // chip erase prohibited
}

TEST(Widgets, TheFrameFollowsTheActionStates)
{
    CMainFrame* frame = makeQmFrame();
    ActionState st;
    // Four menu flags; the third, menu index 2, is off.
    st.menus = {true, true, false, true};
    // Only Epv is switched on in the state; every other action keeps its default, which leaves
    // Blank disabled.
    st.enabled[size_t(Action::Epv)] = true;
    frame->apply(st);
    EXPECT_FALSE(frame->menu(2)->menuAction()->isEnabled());
    EXPECT_TRUE(frame->action(Action::Epv)->isEnabled());  // the toolbar keeps its own rule
    EXPECT_FALSE(frame->action(Action::Blank)->isEnabled());
    // Toolbar captions come without the menus' mnemonics.
    auto* bar = frame->findChild<QToolBar*>(QStringLiteral("toolbar"));
    ASSERT_NE(bar, nullptr);
    QStringList captions;
    for (QAction* a : bar->actions())
        if (!a->isSeparator()) captions << a->iconText();
    EXPECT_EQ(captions, (QStringList{"Setup", "Download", "Blank", "Erase", "Program", "Verify", "EPV"}));
    EXPECT_EQ(frame->action(Action::Blank)->statusTip(), QStringLiteral("Check if the target device is blank."));
    // The Setup icon must give a non-null pixmap at 48x48.
    EXPECT_FALSE(frame->action(Action::Setup)->icon().pixmap(48, 48).isNull());
    // Deleting the frame also deletes its menus, toolbar and actions, which are its Qt children.
    delete frame;
}

TEST(Widgets, TheLanguageIsChosenOnceAndSwitchesEveryText)
{
    // Parsing ignores case, and a code it does not know gives an empty optional rather than a
    // default.
    EXPECT_EQ(parseLanguage(QStringLiteral("JA")), Language::Japanese);
    EXPECT_FALSE(parseLanguage(QStringLiteral("de")).has_value());
    // The environment variable decides only when no language is passed in; the next line shows
    // that an explicit one wins.
    qputenv("QMR_LANG", "ja");
    EXPECT_EQ(chooseLanguage(QString()), Language::Japanese);
    EXPECT_EQ(chooseLanguage(QStringLiteral("en")), Language::English);  // the command line wins
    // Unset so that later tests start with no language forced.
    qunsetenv("QMR_LANG");
    {
        // The translations live only in this block. The frame made after it shows English texts
        // again, so leaving the scope takes the Japanese texts away.
        Translations ja;
        ASSERT_TRUE(ja.install(Language::Japanese));
        CMainFrame* frame = makeQmFrame();
        EXPECT_EQ(frame->action(Action::HexDownload)->text(), QString::fromUtf8("HEXﾌｧｲﾙ ﾀﾞｳﾝﾛｰﾄﾞ(&W)"));
        EXPECT_EQ(frame->action(Action::Exit)->text(), QString::fromUtf8("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"));
        // Engine texts translate through their own context too; the expected Japanese text ends in
        // a space, and the match is exact.
        EXPECT_EQ(QCoreApplication::translate("ProgramEngine", "The file which was not a HEX file format was chosen"),
                  QString::fromUtf8("HEXファイル形式でないファイルが選ばれました "));
        // Qt's own texts follow too.
        EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        delete frame;
    }
    CMainFrame* frame = makeQmFrame();
    EXPECT_EQ(frame->action(Action::HexDownload)->text(), QStringLiteral("HEX File Do&wnload..."));
    EXPECT_EQ(frame->menu(0)->title(), QStringLiteral("&File"));
    // With no translations installed, a library title comes back as given.
    EXPECT_EQ(libraryTitle("Verify Completion"), QStringLiteral("Verify Completion"));
    delete frame;
}

TEST(Widgets, TheLibrarysTitlesAreShownInJapanese)
{
    Translations ja;
    ASSERT_TRUE(ja.install(Language::Japanese));
    struct Case {
        const char* title;
        const char* shown;
    } cases[] = {
        {"Initialization ...", "初期化 ..."},
        {"Verify Completion", "ベリファイ 完了"},
        {"Error notice from the Target", "ターゲットからのエラー通知"},
        {"HEX File Download failure", "HEXファイルダウンロード 失敗"},
        {"Setting File Delete Failed", "セッティングファイル削除 失敗"},
        {"Expansion EPV Completion", "シリアルNo.付EPV 完了"},
        {"Something new ...", "Something new ..."},  // not known here: as the library gave it
        {"", ""},
    };
    // Titles that are not known, and the empty one, come back unchanged. The streamed title names
    // the failing case.
    for (const Case& c : cases) EXPECT_EQ(libraryTitle(c.title), QString::fromUtf8(c.shown)) << c.title;
}

TEST(Widgets, TheDeviceCommandsHaveKeysThatAreNoneOfQtsStandardOnes)
{
    CMainFrame* frame = makeQmFrame();
    QList<QKeySequence> standard;
    // QMetaEnum lists every StandardKey. keyBindings() gives every sequence bound to it on the
    // running platform, so the list to avoid depends on the platform.
    const QMetaEnum keys = QMetaEnum::fromType<QKeySequence::StandardKey>();
    for (int i = 0; i < keys.keyCount(); ++i)
        standard += QKeySequence::keyBindings(QKeySequence::StandardKey(keys.value(i)));
    QSet<QString> seen;
    for (Action a : {Action::HexDownload, Action::Setup, Action::Blank, Action::Erase, Action::Program, Action::Verify,
                     Action::Epv, Action::SerialEpv, Action::Read, Action::Security, Action::Checksum, Action::Signature}) {
        const QKeySequence k = frame->action(a)->shortcut();
        // Each of the twelve commands must have a key at all; the enum value names the one that
        // lacks it.
        ASSERT_FALSE(k.isEmpty()) << int(a);
        EXPECT_FALSE(standard.contains(k)) << k.toString().toStdString();
        // Keys are compared in their string form, so no two commands may share one.
        EXPECT_FALSE(seen.contains(k.toString())) << k.toString().toStdString();
        seen.insert(k.toString());
    }
    // The menu shows the key beside the command.
    EXPECT_EQ(frame->action(Action::Epv)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    delete frame;
}

TEST(Widgets, TheMainViewShowsWhatTheLogicDoes)
{
    Unit::reset();
    Unit::store();
    QmLogic::Options o;
    // Zero waits, so the logic never pauses at startup or after completion during the test.
    o.startupWaitMs = o.completionWaitMs = 0;
    CMainFrame* frame = makeQmFrame();
    // The view is parented to the frame, so deleting the frame frees it.
    auto* view = new CQMQMRView(frame, o);
    // Trace is ticked before start so the log pane collects lines from the very first step.
    view->traceBox()->setChecked(true);
    view->logic().start();
    // Polls until the logic is idle with the device ready; the field checks below need the
    // finished initialisation.
    ASSERT_TRUE(waitUntil([&] { return view->logic().idle() && view->logic().deviceReady(); }));
    EXPECT_EQ(view->field(0)->text(), QStringLiteral("DEMO NM78F0511 EPV"));
    EXPECT_EQ(view->field(8)->text(), QStringLiteral("blinky.hex"));
    EXPECT_TRUE(view->logPane()->toPlainText().contains(QStringLiteral("Initialization Completion")));
    EXPECT_TRUE(frame->action(Action::Epv)->isEnabled());
    view->traceBox()->setChecked(false);
    // Unticking trace empties the log pane, which is polled because the clearing need not happen
    // at once.
    ASSERT_TRUE(waitUntil([&] { return view->logPane()->toPlainText().isEmpty(); }));
    // Closes without the usual question, so no dialog blocks the test before the delete.
    frame->closeWithoutAsking();
    delete frame;
}

// At its smallest size the window lays everything out whole, in both
// languages, on a unit that needs its next step said and on a ready one;
// the smallest size and the first size fit a 1280x720 screen.
TEST(Widgets, TheWindowAtItsSmallestSizeOverlapsAndClipsNothing)
{
    // Four runs: each language on a unit that is not ready and on one that is.
    for (Language lang : {Language::English, Language::Japanese}) {
        for (bool ready : {false, true}) {
            // The translations are installed for this run and removed when it ends.
            Translations tr;
            tr.install(lang);
            // reset() alone leaves the unit not ready; store() makes it ready.
            Unit::reset();
            if (ready) Unit::store();
            QmLogic::Options o;
            o.startupWaitMs = o.completionWaitMs = 0;
            CMainFrame* frame = makeQmFrame();
            auto* view = new CQMQMRView(frame, o);
            // Shown, because isVisible() and the layout checks need a shown window.
            frame->show();
            view->logic().start();
            // Waits for a context rather than deviceReady(), because a unit that is not ready
            // never becomes ready.
            ASSERT_TRUE(waitUntil([&] { return view->logic().idle() && view->logic().context(); }));
            // A result text is put in so the layout is measured with that line filled.
            view->showResult(QStringLiteral("NG [Error Code : 15]"), false);
            // The next-step line is shown only while the unit is not ready.
            EXPECT_EQ(view->nextStepLine()->isVisible(), !ready);
            // The first window size, worked out from the size hint, the minimum size and a
            // 1280x720 screen, must fit within 720 pixels of height.
            EXPECT_LE(CMainFrame::firstSize(frame->sizeHint(), frame->minimumSize(), QSize(1280, 720)).height(), 720);
            // Returns a text for each overlap or clipping it finds at the smallest size; an empty
            // list means everything fits.
            const QStringList problems = qmrtest::problemsAtSmallestSize(frame);
            EXPECT_TRUE(problems.isEmpty()) << (lang == Language::English ? "en " : "ja ") << ready << ": "
                                            << problems.join(QStringLiteral("\n")).toStdString();
            frame->closeWithoutAsking();
            delete frame;
        }
    }
}

// In the setting list F2 names the current row's setting and Enter acts as
// a double click, without a mouse.
TEST(Widgets, TheSettingListIsOperatedWithTheKeyboard)
{
    ScriptedScreen screen;
    int updates = 0;
    // Each naming request is counted and answered with the name TYPED and parameter entry 0.
    screen.settingUpdate = [&](SettingUpdateLogic& u) {
        ++updates;
        return u.accept(QStringLiteral("TYPED"), 0);
    };
    // One slot row and one parameter entry. The list still has rows 2 and 3, which are shown as
    // empty slots.
    const QList<SlotRow> rows = {{QString(), QStringLiteral("S0"), QStringLiteral("A.PRS")}};
    const QList<PrmListEntry> prms = {{{1, 0, 0, 0}, QStringLiteral("A.PRS")}};
    // Select mode, with slot 0 current.
    SettingListLogic logic(screen, ListMode::Select, rows, prms, 0);
    SettingListDialog dialog(logic);
    dialog.show();
    auto press = [&](int key) {
        // A key press alone is sent straight to the tree; no release event is needed for the
        // dialog to act.
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(dialog.list(), &down);
    };
    // Row 2 is an empty slot.
    dialog.list()->setCurrentItem(dialog.list()->topLevelItem(2));
    press(Qt::Key_F2);  // an empty slot: named, with its parameter file
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(dialog.list()->topLevelItem(2)->text(1), QStringLiteral("TYPED"));
    // The parameter file is taken from the only entry, index 0, that the hook accepted.
    EXPECT_EQ(dialog.list()->topLevelItem(2)->text(2), QStringLiteral("A.PRS"));
    EXPECT_EQ(dialog.list()->topLevelItem(2)->text(0), QStringLiteral("02"));  // the number stays as it is
    dialog.list()->setCurrentItem(dialog.list()->topLevelItem(3));
    press(Qt::Key_Return);  // Enter on an empty slot names it too, as a double click does
    EXPECT_EQ(updates, 2);
    // Naming an empty slot leaves the dialog open.
    EXPECT_TRUE(dialog.isVisible());
    dialog.list()->setCurrentItem(dialog.list()->topLevelItem(0));
    // Key_Enter is the keypad key and Key_Return the main one; the dialog handles both.
    press(Qt::Key_Enter);  // on a setting: chosen
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(logic.slot(), 0);
    // Nothing was reported to the user in the whole sequence.
    EXPECT_TRUE(screen.messages.empty());
}

// Answers the next file dialog that opens: notes its folder and option,
// ticks the security box when asked, and accepts the name.
struct FileDialogAnswer {
    // The folder the dialog opened in.
    QString folder;
    // True unless the dialog had DontConfirmOverwrite set.
    bool confirmsOverwrite = false;
    // True when the dialog was a CCustomSecDialog, the only kind found here with a security box.
    bool hadSecurityBox = false;
    // Reset by arm() before each accept.
    bool askedOverwrite = false;  // the question came and was answered Yes
    // Polls every 5 ms, up to 40 more times, for a visible QMessageBox and clicks Yes. When none
    // comes, as when a file is opened, askedOverwrite stays false.
    void answerQuestion(int tries = 40)
    {
        // The timer fires inside the event loop run by the blocking dialog call, which is what
        // lets the test act while that call waits.
        QTimer::singleShot(5, [this, tries] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible()) {
                    askedOverwrite = true;
                    box->button(QMessageBox::Yes)->click();
                    return;
                }
            }
            if (tries > 0) answerQuestion(tries - 1);
        });
    }
    // Must be called before the blocking open or save call. It polls every 5 ms, up to 200 more
    // times, for a visible file dialog, then fills it in and accepts it.
    void arm(const QString& name, bool tickSecurity, int tries = 200)
    {
        QTimer::singleShot(5, [this, name, tickSecurity, tries] {
            QFileDialog* d = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = qobject_cast<QFileDialog*>(w); f && f->isVisible()) d = f;
            if (!d) {
                if (tries > 0) arm(name, tickSecurity, tries - 1);
                else ADD_FAILURE() << "no file dialog";
                return;
            }
            folder = d->directory().absolutePath();
            confirmsOverwrite = !d->testOption(QFileDialog::DontConfirmOverwrite);
            hadSecurityBox = false;
            // dynamic_cast, because only the custom dialog class has the security box.
            if (auto* sec = dynamic_cast<CCustomSecDialog*>(d)) {
                hadSecurityBox = true;
                sec->securityBox()->setChecked(tickSecurity);
            }
            d->selectFile(name);
            askedOverwrite = false;
            // Queued, so accept runs after this callback returns, inside the dialog's own loop.
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
            // Then watches for an overwrite question that the accept may raise.
            answerQuestion();
        });
    }
};

TEST(Widgets, FileDialogsRememberAFolderPerKindAskBeforeOverwritingAndCarryTheSecurityBox)
{
    // Two separate folders, one per kind of file, so the remembered folders can be told apart.
    Scratch a, b;
    // A settings file of this run's own.
    const QString settingsName = QStringLiteral("qm-tests-dialogs-%1").arg(QCoreApplication::applicationPid());
    // Cleared first, so no folder is remembered from before.
    QSettings(QCoreApplication::organizationName(), settingsName).clear();
    QWidget parent;
    QtDialogs dialogs(&parent, settingsName);
    FileRequest hex;
    hex.folderKey = QStringLiteral("hex");
    hex.filters = {{QStringLiteral("Hex files(*.hex;*.s)"), QStringLiteral("*.hex;*.s")}};
    hex.securityBox = true;
    FileRequest srec;
    srec.folderKey = QStringLiteral("srec");
    srec.filters = {{QStringLiteral("Motorola Hex files(*.s)"), QStringLiteral("*.s")}};
    srec.overwritePrompt = true;
    // The files only need to exist; two.s existing is what makes saving over it raise the
    // overwrite question.
    const std::string end = ":00000001FF\r\n";
    a.file("one.hex", std::vector<uint8_t>(end.begin(), end.end()));
    b.file("two.s", std::vector<uint8_t>(end.begin(), end.end()));

    FileDialogAnswer ans;
    // The first open starts from folder a.
    QDir::setCurrent(QString::fromStdString(a.path.string()));
    ans.arm(a.at("one.hex"), true);
    FileAnswer got = dialogs.openFile(hex);
    ASSERT_TRUE(got.chosen);
    EXPECT_TRUE(ans.hadSecurityBox);
    EXPECT_TRUE(got.security);  // the box's state comes back with the file
    ans.arm(a.at("one.hex"), false);
    // With the box left unticked, the answer carries security false.
    EXPECT_FALSE(dialogs.openFile(hex).security);

    // The current folder moves to the root, so the folders seen from here on can only come from
    // what each kind remembered.
    QDir::setCurrent("/");
    ans.arm(b.at("two.s"), false);
    got = dialogs.saveFile(srec);
    ASSERT_TRUE(got.chosen);
    EXPECT_TRUE(ans.confirmsOverwrite);
    EXPECT_TRUE(ans.askedOverwrite);  // two.s is there: the dialog asked first
    // The srec request does not ask for a security box.
    EXPECT_FALSE(ans.hadSecurityBox);

    // Each kind opens where it was last used, whatever the current folder.
    ans.arm(a.at("one.hex"), false);
    dialogs.openFile(hex);
    // The hex kind opens in a's folder even though the current folder is the root.
    EXPECT_EQ(ans.folder, QString::fromStdString(a.path.string()));
    ans.arm(b.at("two.s"), false);
    dialogs.saveFile(srec);
    EXPECT_EQ(ans.folder, QString::fromStdString(b.path.string()));
    // With the prompt off, the dialog carries DontConfirmOverwrite and no question comes, although
    // two.s still exists.
    srec.overwritePrompt = false;
    ans.arm(b.at("two.s"), false);
    dialogs.saveFile(srec);
    EXPECT_FALSE(ans.confirmsOverwrite);
    EXPECT_FALSE(ans.askedOverwrite);
    QSettings settings(QCoreApplication::organizationName(), settingsName);
    // Cleared, synced to disk, and the file removed, so the run leaves no settings behind.
    settings.clear();
    settings.sync();
    QFile::remove(settings.fileName());
}

TEST(Widgets, TheSerialNumberDialogStaysOpenWhileItsEpvRuns)
{
    // Target operations take time on a clock the test moves.
    static std::atomic<uint64_t> now{0};
    // Reset, because the static keeps its value from any earlier run.
    now = 0;
    Unit::reset([](qmr::sim::Config& c) {
        // One byte per simulated millisecond, so target operations last until the test moves the
        // clock.
        c.paceBytesPerMs = 1;
        c.clock = [] { return now.load(); };
    });
    Unit::store();
    Session s;
    ASSERT_TRUE(s.start());
    bool wasRunning = false, stayed = false;
    s.screen.serialEpv = [&](SerialEpvLogic& d) {
        SerialEpvDialog dialog(d);
        dialog.show();
        d.epv(QStringLiteral("10"), 0, QStringLiteral("5"), true);
        wasRunning = d.running();
        // Closing while the EPV runs must leave the dialog open and the serial EPV message
        // showing.
        dialog.reject();  // closing while the EPV runs
        stayed = dialog.isVisible() && notifyMessageOf(s.ctx()) == kSerialEpvMessage;
        EXPECT_FALSE(dialog.epvButton->isEnabled());
        ASSERT_TRUE(waitUntil([&] {
            // Each poll moves the simulated clock 1000 ms on, until the logic enables its buttons
            // again.
            now += 1000;  // time passes: the EPV ends
            return d.buttonsEnabled();
        }));
        // The data field moves on from the "5" given to the EPV to "6".
        EXPECT_EQ(d.dataText(), QStringLiteral("6"));
        // With the EPV finished, closing now takes effect.
        dialog.reject();
        EXPECT_FALSE(dialog.isVisible());
    };
    s.trigger(Action::SerialEpv);
    ASSERT_TRUE(s.waitIdle());
    EXPECT_TRUE(wasRunning);
    EXPECT_TRUE(stayed);
    // Once the session is idle, the notify message is back to progress.
    EXPECT_EQ(notifyMessageOf(s.ctx()), QMR_MSG_PROGRESS);
}

TEST(Widgets, TheProgressBarShowsThePercentAsText)
{
    Unit::reset();
    QmLogic::Options o;
    // The open hook returns null, and the logic is never started; only the view's progress display
    // is used.
    o.open = [](QmrWindow*, uint32_t) { return nullptr; };
    CMainFrame* frame = makeQmFrame();
    auto* view = new CQMQMRView(frame, o);
    view->setProgress(42);
    EXPECT_EQ(view->progressBar()->position(), 42);
    // The percent is written with a space before the sign.
    EXPECT_EQ(view->progressBar()->text(), QStringLiteral("42 %"));
    view->setProgress(100);
    EXPECT_EQ(view->progressBar()->text(), QStringLiteral("100 %"));
    view->setProgress(0);
    // At 0 the text is empty rather than "0 %".
    EXPECT_TRUE(view->progressBar()->text().isEmpty());
    frame->closeWithoutAsking();
    delete frame;
}

}  // namespace
