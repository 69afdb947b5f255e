// What is wrong with a window as it is laid out now: a visible widget that
// lies outside its parent (clipped), one smaller than its own minimum size,
// or two visible siblings that overlap.  Composite widgets (scroll areas,
// combo boxes, bars) are checked as wholes, not inside.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QStringList>
#include <QToolBar>
#include <QWidget>

#include <functional>

namespace qmrtest {

inline QString describe(const QWidget* w)
{
    QString what = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) what += QLatin1Char(' ') + w->objectName();
    if (auto* l = qobject_cast<const QLabel*>(w)) what += QStringLiteral(" \"%1\"").arg(l->text());
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) what += QStringLiteral(" \"%1\"").arg(b->text());
    if (auto* g = qobject_cast<const QGroupBox*>(w)) what += QStringLiteral(" \"%1\"").arg(g->title());
    return what;
}

inline QStringList layoutProblems(QWidget* top)
{
    QStringList out;
    auto rect = [](QRect r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
    std::function<void(QWidget*)> walk = [&](QWidget* parent) {
        QList<QWidget*> kids;
        for (QObject* o : parent->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && w->isVisible()) kids << w;
        for (QWidget* w : kids) {
            if (!parent->rect().contains(w->geometry()))
                out << QStringLiteral("%1 at %2 is clipped by %3 (%4)")
                           .arg(describe(w), rect(w->geometry()), describe(parent), rect(parent->rect()));
            // The smallest size a layout gives it: its own minimum where one is set, else its hint.
            const QSize set = w->minimumSize(), hint = w->minimumSizeHint();
            const QSize min(set.width() > 0 ? set.width() : hint.width(), set.height() > 0 ? set.height() : hint.height());
            if (w->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored && (w->width() < min.width() || w->height() < min.height()))
                out << QStringLiteral("%1 is %2x%3, below its minimum %4x%5")
                           .arg(describe(w))
                           .arg(w->width())
                           .arg(w->height())
                           .arg(min.width())
                           .arg(min.height());
        }
        for (int i = 0; i < kids.size(); ++i)
            for (int j = i + 1; j < kids.size(); ++j)
                if (kids[i]->geometry().intersects(kids[j]->geometry()))
                    out << QStringLiteral("%1 and %2 overlap").arg(describe(kids[i]), describe(kids[j]));
        for (QWidget* w : kids) {
            const bool composite = qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QComboBox*>(w) ||
                                   qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QToolBar*>(w) ||
                                   qobject_cast<QMenuBar*>(w) || qobject_cast<QStatusBar*>(w);
            if (!composite) walk(w);
        }
    };
    walk(top);
    return out;
}

// A main window laid out at its smallest size: the problems found, and
// whether that size fits a 1280x720 screen with a title bar and a panel.
inline QStringList problemsAtSmallestSize(QWidget* frame)
{
    QCoreApplication::processEvents();
    const QSize min = frame->minimumSize();
    QStringList out;
    if (min.width() > 1280 || min.height() > 720 - 60)
        out << QStringLiteral("the smallest size %1x%2 does not fit 1280x660").arg(min.width()).arg(min.height());
    frame->resize(min);
    QCoreApplication::processEvents();
    return out + layoutProblems(frame);
}

}  // namespace qmrtest
