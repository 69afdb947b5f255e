/*
 * Builds the single-unit program's main window and its frame. The constructor lays out the setup
 * and HEX groups, the status row with its result box, the progress bar, the log pane and the trace
 * box. It then hands the options to attach. The logic fills the form through the Screen calls
 * defined here: showForm for the eleven fields, showResult for the last device operation, and the
 * modal serial-number EPV and About dialogs.
 */
#include "qm/cqmqmrview.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "qm/serialepvdialog.h"
#include "qt/aboutdialog.h"
#include "qt/mainframe.h"
#include "qt/programmenus.h"
#include "qt/textprogressbar.h"
#include "qt/valuefield.h"

namespace qmr::app {

CMainFrame* makeQmFrame()
{
    // The three program-specific menu entries (log history, firmware update and serial-number EPV)
    // are each given as an action number, a menu text and a status tip. Only the log-history entry
    // carries the extra true flag. The last text is the About entry's tip.
    return makeProgramFrame(
        QStringLiteral("Quillmarker"),
        {int(Action::LogHistory), QT_TRANSLATE_NOOP("Menu", "&Log History..."),
         QT_TRANSLATE_NOOP("Menu", "Show the unit's OK/NG log of standalone operation.\nLog history"), true},
        {int(Action::Firmware), QT_TRANSLATE_NOOP("Menu", "&Firmware Update..."),
         QT_TRANSLATE_NOOP("Menu", "Update the unit's firmware.\nFirmware update")},
        {int(Action::SerialEpv), QT_TRANSLATE_NOOP("Menu", "EPV with Serial &No..."),
         QT_TRANSLATE_NOOP("Menu", "EPV with a serial number written into each device.\nSerial No. EPV")},
        QT_TRANSLATE_NOOP("Menu", "Show the versions of the unit, the program and the library.\nAbout"));
}

CQMQMRView::CQMQMRView(CMainFrame* frame, QmLogic::Options options)
    : ProgramView(frame, QStringLiteral("QM"))
{
    // Stores each new field at its index and returns it for the layout. Indices 0 to 7 are the
    // setup rows and 8 to 10 the HEX rows, the same order in which showForm fills them.
    auto field = [this](int i) {
        fields_[size_t(i)] = selectableField(170);
        return fields_[size_t(i)];
    };
    auto* setup = new QGroupBox(tr("Setup information"));
    auto* sg = new QGridLayout(setup);
    const char* setupLabels[] = {QT_TR_NOOP("Setting file"),   QT_TR_NOOP("Parameter file"), QT_TR_NOOP("Target device"),
                                 QT_TR_NOOP("Supply voltage"), QT_TR_NOOP("Oscillator"),     QT_TR_NOOP("Communication"),
                                 QT_TR_NOOP("Speed"),          QT_TR_NOOP("Operation mode")};
    for (int i = 0; i < 8; ++i) {
        auto* name = new QLabel(tr(setupLabels[i]));
        sg->addWidget(name, i, 0);
        sg->addWidget(field(i), i, 1);
        name->setBuddy(fields_[size_t(i)]);
    }
    sg->setColumnStretch(1, 1);
    auto* hex = new QGroupBox(tr("HEX File"));
    auto* hg = new QGridLayout(hex);
    const char* hexLabels[] = {QT_TR_NOOP("File name"), QT_TR_NOOP("Time stamp"), QT_TR_NOOP("Checksum (CRC)")};
    for (int i = 0; i < 3; ++i) {
        auto* name = new QLabel(tr(hexLabels[i]));
        hg->addWidget(name, i, 0);
        hg->addWidget(field(8 + i), i, 1);
        name->setBuddy(fields_[size_t(8 + i)]);
    }
    hg->setColumnStretch(1, 1);
    // Row 3 holds no widget, so its stretch keeps the three HEX rows at the top when the group is
    // taller than they need.
    hg->setRowStretch(3, 1);
    makeStatusParts();
    // The last device operation's result, beside the status line until the next command.
    result_ = new ValueField(150);
    result_->setObjectName(QStringLiteral("result"));
    result_->setAlignment(Qt::AlignCenter);
    result_->setAccessibleName(tr("Result"));
    QFont bold = result_->font();
    bold.setBold(true);
    result_->setFont(bold);
    // A fixed size leaves all of the row's spare width to the status line, which is added with
    // stretch 1.
    result_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    log_ = new QPlainTextEdit;
    log_->setObjectName(QStringLiteral("log"));
    log_->setReadOnly(true);
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    log_->setMinimumHeight(90);
    log_->setFont(QFont(QStringLiteral("monospace")));
    trace_ = new QCheckBox(tr("Show trace"));
    trace_->setObjectName(QStringLiteral("trace"));
    auto* top = new QGridLayout;
    top->addWidget(setup, 0, 0);
    top->addWidget(hex, 0, 1);
    top->setColumnStretch(0, 3);
    top->setColumnStretch(1, 2);
    auto* all = new QVBoxLayout(this);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(status_, 1);
    statusRow->addWidget(result_);
    all->addLayout(top);
    all->addLayout(statusRow);
    all->addWidget(bar_);
    all->addWidget(log_, 1);
    all->addWidget(trace_);

    // Attach comes after every widget is built and placed, so whatever it starts finds the whole
    // form already in place.
    attach(std::move(options));
}

// The logic ends (and tells the unit) while the whole form is still there to show it.
CQMQMRView::~CQMQMRView() { logic_.reset(); }

void CQMQMRView::showForm(const FormTexts& f)
{
    const QString* texts[] = {&f.setting, &f.parameter, &f.device, &f.voltage, &f.oscillator, &f.method,
                              &f.speed,   &f.mode,      &f.hexName, &f.hexTime, &f.hexCrc};
    // Relies on texts and fields_ having the same eleven entries in the same order; for example,
    // index 8 is the HEX file name and index 10 the CRC.
    for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->setValue(*texts[i]);
}

void CQMQMRView::showResult(const QString& text, bool ok)
{
    result_->setText(text);
    // An empty text resets to the default colour (an invalid QColor); otherwise the text is green
    // for OK and red for NG. The tooltip repeats the text, so a value wider than the fixed box can
    // still be read.
    result_->setTextColor(text.isEmpty() ? QColor() : ok ? QColor(0x1e, 0x84, 0x49) : QColor(0xc0, 0x39, 0x2b));
    result_->setToolTip(text);
}

void CQMQMRView::runSerialEpv(SerialEpvLogic& d)
{
    // The dialog runs modally over the logic object d. The caller reads what it needs from d after
    // exec returns, so the dialog's own result is ignored.
    SerialEpvDialog dialog(d, this);
    dialog.exec();
}

void CQMQMRView::showAbout(const AboutTexts& t)
{
    AboutDialog dialog(QStringLiteral("Quillmarker"), QStringLiteral(":/icons/qm.svg"), aboutRows(t), nullptr, this);
    dialog.exec();
}

QList<AboutRow> aboutRows(const AboutTexts& t)
{
    return {{QStringLiteral("F/W Ver :"), t.firmware},
            {QStringLiteral("GUI Ver :"), t.gui},
            {QStringLiteral("DLL Ver :"), t.library},
            {QStringLiteral("Serial No :"), t.serial, true}};
}

}  // namespace qmr::app
