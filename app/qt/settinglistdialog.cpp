/*
 * Builds two modal dialogs over logic objects: a three-column list of setting slots, and a form
 * with a setting name and a parameter file. The list dialog fills each row from the logic's
 * rows(). The logic reports a changed row through onRowChanged, and the dialog then rewrites only
 * that row. Label edits, double clicks, Enter, F2 and OK all reach the logic as a row index, and
 * the dialog closes only when the logic returns true. The update dialog passes the typed name and
 * the chosen combo index to the logic on OK.
 */
#include "qt/settinglistdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qmr::app {

SettingListDialog::SettingListDialog(SettingListLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setWindowTitle(tr("Setting file management"));
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("slots"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A click on the selected row edits its label; F2 names the setting and
    // Enter acts as a double click (the keys are the dialog's, below).
    list_->setEditTriggers(QAbstractItemView::SelectedClicked);
    list_->installEventFilter(this);
    list_->setHeaderLabels({tr("No"), tr("SET File Name"), tr("PRS File Name")});
    list_->header()->setStretchLastSection(false);
    list_->setColumnWidth(0, logic_.columns().number);
    list_->setColumnWidth(1, logic_.columns().setting);
    list_->setColumnWidth(2, logic_.columns().parameter);
    // One item per slot, in slot order, so an item's top-level index is the same as its index into
    // logic_.rows().
    for (int i = 0; i < logic_.slotCount(); ++i) {
        auto* item = new QTreeWidgetItem(list_);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        Q_UNUSED(item);
        fillRow(i);
    }
    // The logic picks the starting row. If that index has no item, topLevelItem gives null and no
    // row is current.
    list_->setCurrentItem(list_->topLevelItem(logic_.initialRow()));
    list_->scrollToItem(list_->currentItem());
    // Only changes to column 0, the label, reach the logic. Texts written by fillRow never arrive
    // here, because fillRow blocks the list's signals.
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 0) logic_.editLabel(list_->indexOfTopLevelItem(item), item->text(0));
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        // When the logic returns true, the base QDialog::accept closes the dialog directly, so
        // this class's accept and logic_.accept are not called for a double click.
        if (logic_.doubleClick(list_->indexOfTopLevelItem(item))) QDialog::accept();
    });
    // This replaces any earlier row callback, so from here on the logic's row changes redraw this
    // dialog's items.
    logic_.onRowChanged = [this](int row) { fillRow(row); };
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes through the overridden accept, so the logic can keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingListDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    resize(500, 420);
}

bool SettingListDialog::eventFilter(QObject* watched, QEvent* e)
{
    // While a label is edited the keys go to its editor, not to the list.
    if (watched == list_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        QTreeWidgetItem* item = list_->currentItem();
        // With no current item the row is -1. F2 still passes that -1 to editName, while Enter is
        // ignored without a row.
        const int row = item ? list_->indexOfTopLevelItem(item) : -1;
        if (k->key() == Qt::Key_F2 && k->modifiers() == Qt::NoModifier) {
            logic_.editName(row);
            // Returning true consumes the key, so the list itself never sees F2 or Enter.
            return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && row >= 0) {
            if (logic_.doubleClick(row)) QDialog::accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void SettingListDialog::fillRow(int row)
{
    // A row with no item is skipped. Every existing item is expected to have an entry in rows().
    QTreeWidgetItem* item = list_->topLevelItem(row);
    if (!item) return;
    const SlotRow& r = logic_.rows()[row];
    // Without the blocker, each setText would emit itemChanged, and rewriting column 0 would send
    // the label straight back to editLabel.
    QSignalBlocker quiet(list_);
    item->setText(0, r.label);
    item->setText(1, r.setName);
    item->setText(2, r.prmName);
}

void SettingListDialog::accept()
{
    QTreeWidgetItem* item = list_->currentItem();
    // A current item that is not selected counts as no choice, so the logic receives -1.
    int row = item && item->isSelected() ? list_->indexOfTopLevelItem(item) : -1;
    if (logic_.accept(row)) QDialog::accept();
}

SettingUpdateDialog::SettingUpdateDialog(SettingUpdateLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setWindowTitle(tr("Setting file update"));
    name_ = new QLineEdit(logic_.initialName(), this);
    name_->setObjectName(QStringLiteral("name"));
    prm_ = new QComboBox(this);
    prm_->setObjectName(QStringLiteral("parameter"));
    // Entries are added in parameterFiles() order, so the combo index passed on OK is an index
    // into that list.
    for (const PrmListEntry& e : logic_.parameterFiles()) prm_->addItem(e.name);
    // When there is no parameter list the combo is disabled, but it still shows any entries.
    prm_->setEnabled(logic_.hasParameterList());
    // With an empty list the index stays -1, and that -1 is what accept passes to the logic.
    if (prm_->count()) prm_->setCurrentIndex(0);
    auto* form = new QFormLayout;
    form->addRow(tr("Setting file name"), name_);
    form->addRow(tr("Parameter file"), prm_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingUpdateDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

void SettingUpdateDialog::accept()
{
    if (logic_.accept(name_->text(), prm_->currentIndex())) QDialog::accept();
}

}  // namespace qmr::app
