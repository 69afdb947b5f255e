/*
 * Builds the gang program's main form from Qt widgets and shows the logic's view data on it. The
 * constructor lays out the setup and HEX fields, the serial-number box, the status line and
 * progress bar, one column per unit position and the log pane, and then attach hands the options
 * on. The show methods only write values into widgets. showUnits keeps the last columns it showed
 * so that it can skip unchanged ones. The free functions build the program's menu frame, the unit
 * pictures and the About box contents, and the run methods open modal dialogs over their logic
 * objects, returning true when they are accepted.
 */
#include "gang/cqmgangview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "gang/serialsettingsdialog.h"
#include "qt/mainframe.h"
#include "qt/programmenus.h"
#include "qt/textprogressbar.h"
#include "qt/valuefield.h"

namespace qmr::app {

namespace {

// The edit has no parent until a layout places it on the form, which then owns it.
QLineEdit* readOnlyEdit(int width)
{
    auto* e = new QLineEdit;
    e->setReadOnly(true);
    e->setFixedWidth(width);
    return e;
}

}  // namespace

// The pixmaps are built on first use and shared after that. A None image gives a null pixmap,
// which clears the label. The 48×162 size matches the image labels.
QPixmap unitPicture(UnitImage image)
{
    // Drawn once: the columns show them on every record of a device operation.
    static const QPixmap present = QIcon(QStringLiteral(":/gang/unit-present.svg")).pixmap(48, 162);
    static const QPixmap failed = QIcon(QStringLiteral(":/gang/unit-failed.svg")).pixmap(48, 162);
    switch (image) {
    case UnitImage::Present: return present;
    case UnitImage::Failed: return failed;
    case UnitImage::None: break;
    }
    return QPixmap();
}

CMainFrame* makeGangFrame()
{
    // The menu texts are only marked here, in the Menu context, so they can be translated where
    // the menus are shown.
    return makeProgramFrame(
        QStringLiteral("Quill GANG Marker"),
        {int(GangAction::GangFirmware), QT_TRANSLATE_NOOP("Menu", "&GANG Firmware Update..."),
         QT_TRANSLATE_NOOP("Menu", "Update the gang box's own firmware.\nGang box firmware update"), true},
        {int(GangAction::UnitFirmware), QT_TRANSLATE_NOOP("Menu", "&QM Firmware Update..."),
         QT_TRANSLATE_NOOP("Menu", "Update the firmware of every unit in the gang box.\nUnit firmware update")},
        {int(GangAction::SerialSettings), QT_TRANSLATE_NOOP("Menu", "EPV with Serial &No..."),
         QT_TRANSLATE_NOOP("Menu", "Set the serial numbers the EPV writes into the devices.\nSerial No. settings")},
        QT_TRANSLATE_NOOP("Menu", "Show the versions of the gang box, its units, the program and the library.\nAbout"));
}

CQMGANGView::CQMGANGView(CMainFrame* frame, GangLogic::Options options)
    : ProgramView(frame, QStringLiteral("QuillGANGmarker"))
{
    // " ｾｯﾄｱｯﾌﾟ情報 ": the setting file number in place of a supply voltage.
    auto* setup = new QGroupBox(tr("Setup information"));
    auto* sg = new QGridLayout(setup);
    const char* setupLabels[] = {QT_TR_NOOP("Setting file No"), QT_TR_NOOP("Setting file"),  QT_TR_NOOP("Parameter file"),
                                 QT_TR_NOOP("Target device"),   QT_TR_NOOP("Oscillator"),    QT_TR_NOOP("Communication"),
                                 QT_TR_NOOP("Speed"),           QT_TR_NOOP("Operation mode")};
    // Two columns of four, so that the form fits a laptop's screen.
    for (int i = 0; i < 8; ++i) {
        // Each label's text is translated at run time from its marked source.
        auto* name = new QLabel(tr(setupLabels[i]));
        // Field i goes to row i % 4 and column (i / 4) * 2 + 1. For example, field 5,
        // Communication, sits in row 1 with its label in column 2 and its field in column 3.
        fields_[size_t(i)] = selectableField(150);
        // With the buddy set, the label's shortcut and screen readers lead to its field.
        name->setBuddy(fields_[size_t(i)]);
        sg->addWidget(name, i % 4, (i / 4) * 2);
        sg->addWidget(fields_[size_t(i)], i % 4, (i / 4) * 2 + 1);
    }
    // Only the two field columns stretch, so the labels keep their width.
    sg->setColumnStretch(1, 1);
    sg->setColumnStretch(3, 1);

    auto* hex = new QGroupBox(tr("HEX File"));
    auto* hg = new QGridLayout(hex);
    const char* hexLabels[] = {QT_TR_NOOP("File name"), QT_TR_NOOP("Time stamp"), QT_TR_NOOP("Checksum (CRC)")};
    for (int i = 0; i < 3; ++i) {
        hg->addWidget(new QLabel(tr(hexLabels[i])), i, 0);
        // The HEX fields are fields_ 8 to 10, after the eight setup fields. showForm relies on
        // this order.
        fields_[size_t(8 + i)] = selectableField(150);
        hg->addWidget(fields_[size_t(8 + i)], i, 1);
    }
    hg->setColumnStretch(1, 1);

    // The serial-number box.
    auto* serial = new QGroupBox(tr("Serial numbers"));
    auto* serialGrid = new QGridLayout(serial);
    serialOn_ = new QCheckBox(tr("EPV with serial No."));
    serialOn_->setObjectName(QStringLiteral("serialEpv"));
    serialAddress_ = readOnlyEdit(96);
    serialSize_ = readOnlyEdit(40);
    serialAlgorithm_ = readOnlyEdit(40);
    serialData_ = readOnlyEdit(150);
    serialGrid->addWidget(serialOn_, 0, 0, 1, 4);
    serialGrid->addWidget(new QLabel(tr("Address")), 1, 0);
    serialGrid->addWidget(serialAddress_, 1, 1);
    serialGrid->addWidget(new QLabel(QStringLiteral("(h)")), 1, 2);
    serialGrid->addWidget(new QLabel(tr("Size")), 1, 3);
    serialGrid->addWidget(serialSize_, 1, 4);
    serialGrid->addWidget(new QLabel(tr("Data")), 2, 0);
    serialGrid->addWidget(serialData_, 2, 1);
    serialGrid->addWidget(new QLabel(QStringLiteral("(h)")), 2, 2);
    serialGrid->addWidget(new QLabel(tr("Algorithm")), 2, 3);
    serialGrid->addWidget(serialAlgorithm_, 2, 4);
    serialGrid->addWidget(new QLabel(tr("Missing No")), 3, 0, Qt::AlignTop);
    // The pane shows the missing numbers unwrapped in a fixed-pitch font, so each entry stays on
    // its own line and lines up.
    missing_ = new QPlainTextEdit;
    missing_->setObjectName(QStringLiteral("missing"));
    missing_->setReadOnly(true);
    missing_->setLineWrapMode(QPlainTextEdit::NoWrap);
    missing_->setFixedHeight(52);
    missing_->setFont(QFont(QStringLiteral("monospace")));
    serialGrid->addWidget(missing_, 3, 1, 1, 4);
    serialGrid->setColumnStretch(1, 1);

    // " ｽﾃｰﾀｽ ": the status line over the progress bar.
    auto* statusGroup = new QGroupBox(tr("Status"));
    auto* statusLayout = new QVBoxLayout(statusGroup);
    // makeStatusParts has to run first, because the next two lines add status_ and bar_.
    makeStatusParts();
    statusLayout->addWidget(status_);
    statusLayout->addWidget(bar_);
    statusLayout->addStretch(1);

    auto* middle = new QVBoxLayout;
    middle->addWidget(hex);
    middle->addWidget(statusGroup, 1);
    auto* top = new QHBoxLayout;
    // The top row shares its width 6:4:4 between setup, HEX-plus-status and serial numbers.
    top->addWidget(setup, 6);
    top->addLayout(middle, 4);
    top->addWidget(serial, 4);

    // " Quillmarker ": one column per unit position, its value rows named on the left.
    auto* unitsGroup = new QGroupBox(QStringLiteral("Quillmarker"));
    auto* ug = new QGridLayout(unitsGroup);
    const char* rowNames[] = {QT_TR_NOOP("Serial No. (high)"), QT_TR_NOOP("Checksum / Serial No."), QT_TR_NOOP("Result")};
    for (int r = 0; r < 3; ++r) {
        auto* name = new QLabel(tr(rowNames[r]));
        name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ug->addWidget(name, 2 + r, 0);
    }
    // Unit index i sits in grid column 1 + i, labelled i + 1, so unit index 2 is shown as "3" in
    // column 3. Column 0 holds the row names, row 0 the numbers, row 1 the picture and rows 2 to 4
    // the values.
    for (int i = 0; i < kUnitPositions; ++i) {
        Column& c = columns_[size_t(i)];
        auto* number = new QLabel(QString::number(i + 1));
        number->setAlignment(Qt::AlignCenter);
        c.image = new QLabel;
        c.image->setFixedSize(48, 162);
        c.image->setObjectName(QStringLiteral("unit%1").arg(i + 1));
        c.rowA = new ValueField(76);
        c.rowB = new ValueField(76);
        c.result = new ValueField(76);
        // Each value's accessible name joins unit and row, e.g. "Unit 3 Result".
        const QString unit = tr("Unit %1").arg(i + 1);
        c.rowA->setAccessibleName(unit + QLatin1Char(' ') + tr(rowNames[0]));
        c.rowB->setAccessibleName(unit + QLatin1Char(' ') + tr(rowNames[1]));
        c.result->setAccessibleName(unit + QLatin1Char(' ') + tr(rowNames[2]));
        for (ValueField* l : {c.rowA, c.rowB, c.result}) {
            l->setAlignment(Qt::AlignCenter);
            l->setFont(QFont(QStringLiteral("monospace")));
        }
        // The bold font is taken from the result's monospace font, so the result stays
        // fixed-pitch.
        QFont bold = c.result->font();
        bold.setBold(true);
        c.result->setFont(bold);
        ug->addWidget(number, 0, 1 + i);
        ug->addWidget(c.image, 1, 1 + i, Qt::AlignHCenter);
        ug->addWidget(c.rowA, 2, 1 + i);
        ug->addWidget(c.rowB, 3, 1 + i);
        ug->addWidget(c.result, 4, 1 + i);
        ug->setColumnStretch(1 + i, 1);
    }

    log_ = new QPlainTextEdit;
    log_->setObjectName(QStringLiteral("log"));
    log_->setReadOnly(true);
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    log_->setMinimumSize(240, 120);
    log_->setFont(QFont(QStringLiteral("monospace")));
    trace_ = new QCheckBox(tr("Show trace"));
    trace_->setObjectName(QStringLiteral("trace"));

    // The form's edit that has the focus is drawn on cyan with black text.
    for (QWidget* w : std::initializer_list<QWidget*>{serialAddress_, serialSize_, serialAlgorithm_, serialData_, missing_, log_})
        w->setStyleSheet(QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus { background-color: rgb(0,255,255); color: black; }"));

    // The unit columns keep their size; the log pane beside them takes what is left.
    auto* logColumn = new QVBoxLayout;
    logColumn->addWidget(log_, 1);
    logColumn->addWidget(trace_);
    auto* bottom = new QHBoxLayout;
    // With a fixed height for the units group, only the log pane grows when the window does.
    unitsGroup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bottom->addWidget(unitsGroup);
    bottom->addLayout(logColumn, 1);

    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(bottom, 1);

    // The logic is attached only after every widget exists. clicked comes only from the user, not
    // from setChecked, so only a real click reaches setSerialEpv.
    attach(std::move(options));
    connect(serialOn_, &QCheckBox::clicked, this, [this](bool on) { logic_->setSerialEpv(on); });
}

// The logic ends (and tells the unit) while the whole form is still there to show it.
CQMGANGView::~CQMGANGView() { logic_.reset(); }

void CQMGANGView::showForm(const GangForm& f)
{
    // The order must match fields_: eight setup fields, then the three HEX fields.
    const QString* texts[] = {&f.settingNumber, &f.setting, &f.parameter, &f.device,  &f.oscillator, &f.method,
                              &f.speed,         &f.mode,    &f.hexName,   &f.hexTime, &f.hexCrc};
    for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->setValue(*texts[i]);
}

void CQMGANGView::showUnits(const UnitColumns& units)
{
    // Only what changed is set; each field repaints itself alone.
    for (size_t i = 0; i < units.size(); ++i) {
        const UnitColumn& u = units[i];
        // On the first call there are no shown columns yet, so every column is set.
        const UnitColumn* was = shownUnits_ ? &(*shownUnits_)[i] : nullptr;
        if (was && *was == u) continue;
        Column& c = columns_[i];
        // The picture is replaced only when the image kind changes.
        if (!was || was->image != u.image) c.image->setPixmap(unitPicture(u.image));
        c.rowA->setText(u.rowA);
        c.rowB->setText(u.rowB);
        c.result->setText(unitResultText(u));
        const bool ng = u.result == UnitResult::Ng, ok = u.result == UnitResult::Ok;
        // NG is shown in red and OK in green; any other result uses the default color.
        c.result->setTextColor(ng ? QColor(0xc0, 0x39, 0x2b) : ok ? QColor(0x1e, 0x84, 0x49) : QColor());
        // A failed unit keeps its reason where it is seen: the field's tooltip
        // and what a screen reader says of it.
        const QString why = unitFailureText(u);
        // Tooltip and description change only when the failure text does.
        if (!was || unitFailureText(*was) != why) {
            c.result->setToolTip(why);
            c.result->setAccessibleDescription(why);
        }
    }
    // The copy kept here is what the next call compares against.
    shownUnits_ = units;
}

void CQMGANGView::showSerialBox(const SerialBox& box)
{
    // The box's signals are blocked while the logic's state is shown, so showing it is not
    // reported back as a change.
    QSignalBlocker quiet(serialOn_);
    serialOn_->setChecked(box.on);
    serialAddress_->setText(box.address);
    serialSize_->setText(box.size);
    serialAlgorithm_->setText(box.algorithm);
    serialData_->setText(box.data);
}

void CQMGANGView::showMissingNumbers(const QString& text)
{
    // Line ends are reduced to '\n', and the view is scrolled to the end so the last entries are
    // visible.
    missing_->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    missing_->verticalScrollBar()->setValue(missing_->verticalScrollBar()->maximum());
}

QList<AboutRow> gangAboutRows(const GangAbout& a)
{
    // The row labels are fixed text and are not translated.
    return {{QStringLiteral("GANG F/W Ver :"), a.firmware}, {QStringLiteral("GUI Ver  :"), a.gui}, {QStringLiteral("DLL Ver  :"), a.library}};
}

QWidget* gangAboutUnits(const GangAbout& a)
{
    // The widget is made without a parent; the About dialog it is handed to places it.
    auto* w = new QWidget;
    auto* grid = new QGridLayout(w);
    grid->setHorizontalSpacing(10);
    for (int i = 0; i < kUnitPositions; ++i) {
        auto* image = new QLabel;
        image->setFixedSize(48, 162);
        // An empty position keeps an empty picture of the same size, so the columns stay aligned.
        if (a.present[size_t(i)]) image->setPixmap(unitPicture(UnitImage::Present));
        auto* version = new QLabel(a.version[size_t(i)]);
        auto* build = new QLabel(a.build[size_t(i)]);
        version->setAlignment(Qt::AlignCenter);
        build->setAlignment(Qt::AlignCenter);
        version->setMinimumWidth(64);
        grid->addWidget(image, 0, i, Qt::AlignHCenter);
        grid->addWidget(version, 1, i);
        grid->addWidget(build, 2, i);
    }
    return w;
}

void CQMGANGView::showAbout(const GangAbout& about)
{
    AboutDialog dialog(QStringLiteral("Quill GANG Marker"), QStringLiteral(":/gang/gang.svg"), gangAboutRows(about),
                       gangAboutUnits(about), this);
    // exec blocks until the box closes.
    dialog.exec();
}

bool CQMGANGView::runSerialSettings(SerialSettingsLogic& d)
{
    SerialSettingsDialog dialog(d, this);
    return dialog.exec() == QDialog::Accepted;
}

bool CQMGANGView::runReadDialog(ReadDialogLogic& d)
{
    ReadDialog dialog(d, this);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace qmr::app
