// The window's frames: what changes with every progress record (the
// progress bar, the status line, the unit columns, the log pane, the menus'
// states) is shown at the next frame, at most seven frames a second, all of
// it in one paint pass over the window.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace qmr::app {

class PaintPacer {
public:
    static constexpr int kFrameMs = 150;

    // The widget's value changed: it is painted at the next frame.
    static void request(QWidget* w)
    {
        atNextFrame(w, [w] { w->update(); });
    }
    // Runs f at the next frame, once however often it is asked for (the
    // latest f of an owner counts); nothing runs once the owner is gone.
    static void atNextFrame(QObject* owner, std::function<void()> f) { instance().add(owner, std::move(f)); }
    // Runs the owner's waiting work now (before its state is read).
    static void runNow(QObject* owner) { instance().run(owner); }

private:
    struct Work {
        QPointer<QObject> owner;
        const QObject* key;
        std::function<void()> f;
    };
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
    void add(QObject* owner, std::function<void()> f)
    {
        for (Work& w : waiting_)
            if (w.key == owner) {
                w.f = std::move(f);
                return;
            }
        waiting_.push_back({owner, owner, std::move(f)});
        if (timer_.isActive()) return;
        const qint64 since = last_.isValid() ? last_.elapsed() : kFrameMs;
        timer_.start(since >= kFrameMs ? 0 : int(kFrameMs - since));
    }
    void run(QObject* owner)
    {
        for (size_t i = 0; i < waiting_.size(); ++i)
            if (waiting_[i].key == owner) {
                Work w = std::move(waiting_[i]);
                waiting_.erase(waiting_.begin() + std::ptrdiff_t(i));
                if (w.owner) w.f();
                return;
            }
    }
    void frame()
    {
        last_.start();
        std::vector<Work> now;
        now.swap(waiting_);
        for (Work& w : now)
            if (w.owner) w.f();
    }

    QTimer timer_;
    QElapsedTimer last_;
    std::vector<Work> waiting_;
};

}  // namespace qmr::app
