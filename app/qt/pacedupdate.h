// Repaints of the widgets whose values change with every progress record
// (the progress bar, the status line, the unit columns), gathered: a change
// is painted at the next frame, at most 10 frames a second, together with
// every other change that came since, in one pass over the window.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace qmr::app {

class PaintPacer {
public:
    static constexpr int kFrameMs = 100;

    // The widget's value changed: it is painted at the next frame.
    static void request(QWidget* w) { instance().add(w); }

private:
    static PaintPacer& instance()
    {
        static PaintPacer pacer;
        return pacer;
    }
    PaintPacer()
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { frame(); });
    }
    void add(QWidget* w)
    {
        for (const QPointer<QWidget>& d : dirty_)
            if (d == w) return;
        dirty_.emplace_back(w);
        if (timer_.isActive()) return;
        const qint64 since = last_.isValid() ? last_.elapsed() : kFrameMs;
        timer_.start(since >= kFrameMs ? 0 : int(kFrameMs - since));
    }
    void frame()
    {
        last_.start();
        std::vector<QPointer<QWidget>> now;
        now.swap(dirty_);
        for (const QPointer<QWidget>& w : now)
            if (w) w->update();
    }

    QTimer timer_;
    QElapsedTimer last_;
    std::vector<QPointer<QWidget>> dirty_;
};

}  // namespace qmr::app
