/*
 * Keeps the setting-file list and update dialogs' state without their windows. The list's
 * constructor fixes the rows to exactly slotCount entries. accept and doubleClick both go through
 * choose, which checks the row for the list's mode, asks for confirmation or a file through the
 * Screen, and only then sets slot_ (and path_ when uploading). editName runs a SettingUpdateLogic
 * through Screen::runSettingUpdate and writes its result back into the row. slot(), settingName(),
 * parameterName() and path() report -1 or empty until a choose call has succeeded.
 */
#include "engine/settinglist.h"

#include "engine/text.h"

namespace qmr::app {

SettingListLogic::SettingListLogic(Screen& screen, ListMode mode, QList<SlotRow> rows, QList<PrmListEntry> prms,
                                   int defaultSlot, int slotCount)
    : screen_(screen),
      mode_(mode),
      rows_(std::move(rows)),
      prms_(std::move(prms)),
      defaultSlot_(defaultSlot),
      slotCount_(slotCount < 1 ? 1 : slotCount)
{
    while (rows_.size() < slotCount_) rows_.append(SlotRow{});
    if (rows_.size() > slotCount_) rows_.resize(slotCount_);
    // A slotCount below 1 is raised to 1, and rows are padded or cut to that count, so indexes
    // 0..slotCount_-1 are always valid in rows_. An empty label gets the zero-padded index, e.g.
    // row 7 becomes "07"; labels that were given are kept.
    for (int i = 0; i < slotCount_; ++i)
        if (rows_[i].label.isEmpty()) rows_[i].label = QString::asprintf("%02d", i);
}

void SettingListLogic::editLabel(int row, const QString& text)
{
    // A row outside the slots is ignored without a message.
    if (row >= 0 && row < slotCount_) rows_[row].label = text;
}

// The first parameter file with a matching name wins. With five entries and no match the result is
// 5.
int SettingListLogic::parameterIndex() const
{
    QString name = parameterName();
    for (int i = 0; i < prms_.size(); ++i)
        if (prms_[i].name == name) return i;
    return static_cast<int>(prms_.size());
}

bool SettingListLogic::accept(int row) { return choose(row, false); }

bool SettingListLogic::doubleClick(int row)
{
    // A double click in Delete mode never closes the dialog.
    if (mode_ == ListMode::Delete) return false;
    return choose(row, true);
}

bool SettingListLogic::editName(int row)
{
    // Only Select mode names a setting. The parameter list is passed only for an empty slot, so
    // only then does the update dialog offer a parameter file; otherwise its index is -1.
    if (mode_ != ListMode::Select || row < 0 || row >= slotCount_) return false;
    const bool empty = rows_[row].setName.isEmpty();
    SettingUpdateLogic update(screen_, empty ? prms_ : QList<PrmListEntry>{}, rows_[row].setName);
    if (!screen_.runSettingUpdate(update)) return false;
    rows_[row].setName = update.name();
    // The bounds check also rejects the -1 that an update dialog without a list returns.
    if (empty && update.parameterIndex() >= 0 && update.parameterIndex() < prms_.size())
        rows_[row].prmName = prms_[update.parameterIndex()].name;
    if (onRowChanged) onRowChanged(row);
    return true;
}

bool SettingListLogic::choose(int row, bool byDoubleClick)
{
    // A row of -1 (nothing selected) gets a task-modal warning and keeps the dialog open.
    if (row < 0 || row >= slotCount_) {
        screen_.message({tr("Choose a number"), tr("Warning"), Icon::Error, Buttons::Ok, true});
        return false;
    }
    const SlotRow& r = rows_[row];
    switch (mode_) {
    case ListMode::Select:
        if (!r.setName.isEmpty()) {
            slot_ = row;
            return true;
        }
        // A double click on an empty row opens the update dialog instead, but still returns false,
        // so the list stays open to show the named row.
        if (byDoubleClick) {
            editName(row);
            return false;
        }
        screen_.message({tr("Input SET filename"), tr("Warning"), Icon::Error});
        return false;
    case ListMode::Delete:
        // A row counts as in use by its parameter name, not its setting name.
        if (!r.inUse()) {
            screen_.message({fmt(tr(" [%02d] a doesn't exist "), row), tr("SET File Delete"), Icon::Information});
            return false;
        }
        if (screen_.message({fmt(tr("May I delete %s [%02d] ?"), s8(r.setName).constData(), row), tr("SET File Delete"),
                             Icon::Question, Buttons::OkCancel}) != Answer::Ok)
            return false;
        slot_ = row;
        return true;
    case ListMode::Upload: {
        if (!r.inUse()) {
            screen_.message({fmt(tr(" [%02d] a doesn't exist "), row), tr("SET File Uoload"), Icon::Information});
            return false;
        }
        FileRequest req;
        req.folderKey = QStringLiteral("set");
        req.filters = {{tr("Setting files(*.set)"), QStringLiteral("*.set")}};
        req.defaultSuffix = QStringLiteral("set");
        req.overwritePrompt = true;
        // Cancelling the save dialog leaves slot_ and path_ unchanged.
        FileAnswer a = screen_.saveFile(req);
        if (!a.chosen) return false;
        slot_ = row;
        path_ = a.path;
        return true;
    }
    case ListMode::Registration:
        if (defaultSlot_ >= 0 && row == defaultSlot_) {
            screen_.message({fmt(tr("[%02d] It can't be overwritten to Default SET file"), row), tr("SET file Registration "),
                             Icon::Warning});
            return false;
        }
        if (screen_.message({fmt(tr("May I overwrite it to %s [%02d] ?"), s8(r.setName).constData(), row),
                             tr("SET File Registration"), Icon::Question, Buttons::OkCancel}) != Answer::Ok)
            return false;
        slot_ = row;
        return true;
    }
    // Reached only for a mode value outside the four cases.
    return false;
}

SettingUpdateLogic::SettingUpdateLogic(Screen& screen, QList<PrmListEntry> prms, QString currentName)
    : screen_(screen), prms_(std::move(prms)), initialName_(std::move(currentName))
{
}

bool SettingUpdateLogic::accept(const QString& name, int parameterIndex)
{
    // The limit is in UTF-8 bytes, not characters: eleven three-byte characters make 33 bytes and
    // are refused.
    if (name.toUtf8().size() > 32) {
        screen_.message({tr("SET file name is to 32 bytes"), tr("Warning"), Icon::Error, Buttons::Ok, true});
        return false;
    }
    name_ = name;
    // Without a parameter list the index is -1, whatever the window passed.
    index_ = hasParameterList() ? parameterIndex : -1;
    return true;
}

}  // namespace qmr::app
