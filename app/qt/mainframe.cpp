#include "qt/mainframe.h"

#include "qt/pacedupdate.h"

#include <QAction>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

namespace qmr::app {

CMainFrame::CMainFrame(const QString& title, const QStringList& menus, const QList<ActionSpec>& actions,
                       const QList<int>& toolbar)
{
    setWindowTitle(title);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    for (const QString& m : menus) menus_.append(menuBar()->addMenu(m));
    for (const ActionSpec& s : actions) {
        auto* a = new QAction(s.text, this);
        a->setStatusTip(s.prompt);
        a->setToolTip(s.toolTip.isEmpty() ? s.caption : s.toolTip);
        if (!s.icon.isEmpty()) a->setIcon(QIcon(s.icon));
        if (!s.shortcut.isEmpty()) a->setShortcut(s.shortcut);
        // The toolbar shows the caption, not the menu text with its mnemonic.
        a->setIconText(s.caption.isEmpty() ? s.toolTip : s.caption);
        int id = s.id;
        connect(a, &QAction::triggered, this, [this, id] {
            if (onAction) onAction(id);
        });
        actions_[id] = a;
        if (s.menu >= 0 && s.menu < menus_.size()) {
            if (s.separatorBefore) menus_[s.menu]->addSeparator();
            menus_[s.menu]->addAction(a);
        }
    }
    QToolBar* bar = addToolBar(QStringLiteral("main"));
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(48, 48));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    // Opaque bars: a button enabled or disabled repaints the bar, not the window.
    bar->setAutoFillBackground(true);
    menuBar()->setAutoFillBackground(true);
    for (int a : toolbar) {
        if (a == kSeparator) bar->addSeparator();
        else if (QAction* x = action(a)) bar->addAction(x);
    }
    statusBar()->setSizeGripEnabled(true);
}

QMenu* CMainFrame::menu(int position) const
{
    PaintPacer::runNow(const_cast<CMainFrame*>(this));  // the state shown is the latest
    return menus_.value(position);
}

QAction* CMainFrame::action(int id) const
{
    PaintPacer::runNow(const_cast<CMainFrame*>(this));  // the state shown is the latest
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::setForm(QWidget* form)
{
    setCentralWidget(form);
    // The window's smallest size is the layouts' (it follows the form, as
    // when the next-step line appears); the first size is the form's natural
    // one as far as the screen's free area takes it.
    resize(firstSize(sizeHint(), minimumSizeHint(), screen() ? screen()->availableGeometry().size() : QSize()));
}

QSize CMainFrame::firstSize(QSize wanted, QSize minimum, QSize available)
{
    if (!available.isValid() || available.isEmpty()) return wanted.expandedTo(minimum);
    // The window's own title bar and frame take some of the free area.
    const QSize room(available.width() - 16, available.height() - 40);
    return wanted.boundedTo(room).expandedTo(minimum);
}

void CMainFrame::apply(const ActionState& s)
{
    // The states of one command's start (or end) reach the menus and the
    // toolbar together, with the window's next frame.
    PaintPacer::atNextFrame(this, [this, s] { applyNow(s); });
}

void CMainFrame::applyNow(const ActionState& s)
{
    // The engine pushes its states often; only a change reaches the widgets.
    if (applied_ && applied_->menus == s.menus && applied_->enabled == s.enabled && applied_->busy == s.busy) return;
    applied_ = s;
    for (int i = 0; i < menus_.size() && i < int(s.menus.size()); ++i) menus_[i]->menuAction()->setEnabled(s.menus[size_t(i)]);
    for (auto& [id, a] : actions_) a->setEnabled(s.isEnabled(id));
    if (QWidget* c = centralWidget()) {
        if (s.busy) c->setCursor(Qt::WaitCursor);
        else c->unsetCursor();
    }
}

void CMainFrame::closeWithoutAsking()
{
    closing_ = true;
    close();
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    if (!closing_ && confirmClose && !confirmClose()) {
        e->ignore();
        return;
    }
    closing_ = true;
    e->accept();
}

}  // namespace qmr::app
