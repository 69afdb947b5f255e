// The log history dialog ("ﾛｸﾞ履歴情報") over its logic.
#pragma once

#include <QCoreApplication>

#include <QDialog>

#include "engine/loghistory.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace qmr::app {

class LogHistoryDialog : public QDialog {
    Q_DECLARE_TR_FUNCTIONS(LogHistoryDialog)
public:
    // Only a reference to the logic is kept, so the logic must outlive the dialog.
    LogHistoryDialog(LogHistoryLogic& logic, QWidget* parent = nullptr);
    void refresh();
    // Returns the list widget itself, so its rows can be read from outside the dialog.
    QTreeWidget* list() const { return list_; }

private:
    LogHistoryLogic& logic_;
    QLabel *label_, *ok_, *ng_;
    QTreeWidget* list_;
    QPushButton *save_, *clear_;
};

}  // namespace qmr::app
