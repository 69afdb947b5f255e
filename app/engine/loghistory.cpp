/*
 * Backs the log history dialog. The constructor clamps the counts and builds the NG rows once.
 * label, fileText and save only read that state. clear empties the counts and rows after the user
 * confirms and sets the flag that the caller reads through clearRequested().
 */
#include "engine/loghistory.h"

#include "core/inputfile.h"
#include "engine/text.h"
#include "core/logtext.h"

namespace qmr::app {

// Negative counts are clamped to zero, so -3 becomes 0, and the rows are built from the clamped NG
// count.
LogHistoryLogic::LogHistoryLogic(Screen& screen, int standaloneOp, int32_t okCount, int32_t ngCount,
                                 const std::array<uint16_t, 32>& ngList, bool english)
    : screen_(screen), op_(standaloneOp), ok_(okCount < 0 ? 0 : okCount), ng_(ngCount < 0 ? 0 : ngCount)
{
    for (const LogRow& r : logHistoryRows(ng_, ngList, english))
        rows_.append({QString::fromStdString(r.number), QString::fromStdString(r.message)});
    list_ = ngList;
    english_ = english;
}

namespace {

// The standalone operations' names as the label shows them (the saved file keeps them in English).
[[maybe_unused]] const char* const kOperationNames[] = {
    QT_TRANSLATE_NOOP("LogHistoryLogic", "EPV"), QT_TRANSLATE_NOOP("LogHistoryLogic", "Verify"),
    QT_TRANSLATE_NOOP("LogHistoryLogic", "Erase"), QT_TRANSLATE_NOOP("LogHistoryLogic", "Blank Check")};

}  // namespace

QString LogHistoryLogic::label() const
{
    const char* name = standaloneName(op_);
    // An operation without a name leaves the label's name part blank.
    const QString shown = *name ? tr(name) : QString();
    return fmt(tr("%s OK / NG Count : "), s8(shown).constData());
}

QString LogHistoryLogic::fileText() const
{
    return QString::fromStdString(logHistoryText(op_, ok_, ng_, list_, english_));
}

bool LogHistoryLogic::save()
{
    FileRequest req;
    req.folderKey = QStringLiteral("log");
    req.filters = {{tr("All Files(*.*)"), QStringLiteral("*")}};
    req.overwritePrompt = true;
    FileAnswer a = screen_.saveFile(req);
    // A cancelled dialog returns false without any message.
    if (!a.chosen) return false;
    QByteArray bytes = fileText().toUtf8();
    std::string why;
    // A failure is shown in a box and, when log is set, added to the main view's log with its
    // reason.
    if (!writeWholeFile(a.path.toStdString(), bytes.constData(), static_cast<size_t>(bytes.size()), &why)) {
        screen_.message({fmt(tr("The log history could not be written to %s: %s"), s8(a.path).constData(), why.c_str()),
                         caption, Icon::Error});
        if (log) log(fmt(QStringLiteral("Log history not saved: %s: %s"), s8(a.path).constData(), why.c_str()));
        return false;
    }
    if (log) log(fmt(QStringLiteral("Log history saved: %s"), s8(a.path).constData()));
    return true;
}

void LogHistoryLogic::clear()
{
    // Only a confirmed OK clears anything. The counts and rows go, while the NG list itself is
    // kept.
    if (screen_.message({tr("May I delete it ?"), tr("Log history information delete"), Icon::Question, Buttons::OkCancel}) !=
        Answer::Ok)
        return;
    ok_ = ng_ = 0;
    rows_.clear();
    clearRequested_ = true;
}

}  // namespace qmr::app
