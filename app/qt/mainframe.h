// The frame window both programs share: a fixed-size main window (no sizing
// border, no maximise box) with the menu, the toolbar of 48x48 icons with
// captions under them, and a status bar that shows each command's prompt.
// A program passes its title, its menus and its commands, each by the
// number its own command enum gives it.
#pragma once

#include <QCoreApplication>

#include <QKeySequence>
#include <QMainWindow>

#include <functional>
#include <map>
#include <optional>

#include "engine/screen.h"

class QAction;
class QMenu;

namespace qmr::app {

struct ActionSpec {
    int id;
    int menu;                 // top-level menu position
    QString text;             // with its mnemonic: "&Blank check"
    QString prompt;           // status-bar prompt
    QString toolTip;          // short name for tool tips
    bool separatorBefore = false;
    QString caption;          // toolbar caption, when on the toolbar
    QString icon;             // resource path of its icon
    QKeySequence shortcut;    // shown in its menu
};

class CMainFrame : public QMainWindow {
    Q_DECLARE_TR_FUNCTIONS(CMainFrame)
public:
    // menus: the top-level menu titles by position; toolbar: the actions on
    // the toolbar in order, kSeparator for a separator.
    static constexpr int kSeparator = -1;
    CMainFrame(const QString& title, const QStringList& menus, const QList<ActionSpec>& actions, const QList<int>& toolbar);

    // Puts the form in and opens at the form's size as far as the screen
    // allows; the layouts keep the window from getting smaller than its parts.
    void setForm(QWidget* form);
    // The first size: the wanted one within the screen's free area, never below the minimum.
    static QSize firstSize(QSize wanted, QSize minimum, QSize available);
    void apply(const ActionState& s);
    QAction* action(int id) const;
    template <class A>
    QAction* action(A a) const
    {
        return action(static_cast<int>(a));
    }
    QMenu* menu(int position) const;

    std::function<void(int)> onAction;
    // Asked when the user closes the window; true lets it close.
    std::function<bool()> confirmClose;
    // Closes without asking (the program ends).
    void closeWithoutAsking();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void applyNow(const ActionState& s);
    std::optional<ActionState> applied_;
    std::map<int, QAction*> actions_;
    QList<QMenu*> menus_;
    bool closing_ = false;
};

}  // namespace qmr::app
