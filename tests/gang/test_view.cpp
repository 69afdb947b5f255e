// The gang program's window: the failed unit's reason where it is seen, the
// layout at the window's smallest size, and the next step on the form.
#include "fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>

#include "gang/cqmgangview.h"
#include "qt/language.h"
#include "qt/mainframe.h"
#include "qt/valuefield.h"
#include "support/layoutcheck.h"

using namespace gangtest;

namespace {

// Closes every message box the window opens (the error list after a failed EPV).
struct BoxCloser {
    QTimer timer;
    int closed = 0;
    BoxCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    box->accept();
                    ++closed;
                }
        });
        timer.start(10);
    }
};

struct Window {
    BoxCloser boxes;
    CMainFrame* frame = makeGangFrame();
    CQMGANGView* view;
    Window()
    {
        GangLogic::Options o;
        o.startupWaitMs = o.completionWaitMs = 0;
        o.watchLongMs = 3600 * 1000;
        view = new CQMGANGView(frame, o);
        frame->show();
    }
    bool start()
    {
        view->logic().start();
        return waitUntil([&] { return view->logic().context() && view->logic().idle(); });
    }
    ~Window()
    {
        frame->closeWithoutAsking();
        delete frame;
    }
};

TEST(View, AFailedUnitKeepsItsReasonAsTheResultsTooltipAndDescription)
{
    Box::reset();
    Box::store();
    Window w;
    ASSERT_TRUE(w.start());
    Box::with([](qmr::sim::Device& d) { d.injectTargetError(3, 15); });
    w.view->logic().trigger(GangAction::Epv);
    ASSERT_TRUE(waitUntil([&] { return w.view->logic().units()[2].result == UnitResult::Ng && w.view->logic().idle(); }));
    const ValueField* failed = w.view->unitResult(2);
    EXPECT_EQ(failed->text(), QStringLiteral("NG"));
    EXPECT_EQ(failed->toolTip(), QStringLiteral("It is a verifying error. [Error Code : 0f]"));
    EXPECT_EQ(failed->accessibleDescription(), failed->toolTip());
    EXPECT_EQ(w.view->unitResult(0)->toolTip(), QString());  // an OK unit has nothing to explain
    EXPECT_EQ(w.boxes.closed, 1);  // the error list, gone once closed: the reason stays in the column
    // The next command's results replace the reason.
    w.view->logic().trigger(GangAction::Epv);
    ASSERT_TRUE(waitUntil([&] { return w.view->logic().units()[2].result == UnitResult::Ok && w.view->logic().idle(); }));
    EXPECT_EQ(w.view->unitResult(2)->toolTip(), QString());
}

TEST(View, TheWindowAtItsSmallestSizeOverlapsAndClipsNothing)
{
    for (Language lang : {Language::English, Language::Japanese}) {
        for (bool ready : {false, true}) {
            Translations tr;
            tr.install(lang);
            Box::reset();
            if (ready) Box::store();
            Window w;
            ASSERT_TRUE(w.start());
            EXPECT_EQ(w.view->nextStepLine()->isVisible(), !ready);
            const QStringList problems = qmrtest::problemsAtSmallestSize(w.frame);
            EXPECT_TRUE(problems.isEmpty()) << (lang == Language::English ? "en " : "ja ") << ready << ": "
                                            << problems.join(QStringLiteral("\n")).toStdString();
            // The unit pictures stay whole.
            EXPECT_EQ(w.view->unitImage(0)->size(), QSize(48, 162));
        }
    }
}

TEST(View, TheNextStepOfABoxWithoutASettingIsTheSetup)
{
    Box::reset();
    stockSimulatedUnit(QM_EXAMPLES_DIR, "class1.prs", nullptr, 0);
    Session s;
    ASSERT_TRUE(s.start());
    EXPECT_EQ(s.screen.nextStep, QStringLiteral("Next step: make the setting the unit programs with (Option > Setup)."));
}

}  // namespace
