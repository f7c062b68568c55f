/*
 * Builds the whole dialog in its constructor, each control at a fixed place given in twips, with
 * no layout. The first texts of title and version are replaced at the constructor's end. Showing
 * the dialog then centres it on its screen.
 */
#include "app/frmAbout.h"

#include "app/Controls.h"
#include "app/Maker.h"
#include "app/VersionText.h"
#include "core/Geometry.h"
#include "core/SysInfo.h"
#include "icon/AppIcon.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

using controls::label;
using geometry::twipsRect;

namespace {
// A plain line is drawn in the palette's WindowText colour, so that is what turns grey; a sunken
// one takes its light and dark edges from the palette and is left alone.
QFrame* line(QWidget* parent, const char* name, int top, QFrame::Shadow shadow) {
    auto* l = new QFrame(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::HLine);
    l->setFrameShadow(shadow);
    // Starts at 240 and ends at 240 + 5385 = 5625, which leaves the same 240 to the right edge of
    // the 5865 wide dialog.
    l->setGeometry(twipsRect(240, top, 5385, 45));
    if (shadow == QFrame::Plain) {
        QPalette grey = l->palette();
        grey.setColor(QPalette::WindowText, QColor(160, 160, 160));
        l->setPalette(grey);
    }
    return l;
}

// Decodes the maker's texts as UTF-8, so that letters beyond ASCII come out right whatever the
// system's encoding.
QString fromUtf8(const char* text) {
    return QString::fromUtf8(text);
}
} // namespace

frmAbout::frmAbout(const QString& filesFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Info ZAV"));
    setWindowIcon(zavIcon());
    // The controls do not move with the window, so its size is fixed.
    setFixedSize(geometry::twipsSize(5865, 6015));

    auto* image = label(this, "Image1", {}, twipsRect(240, 240, 480, 480));
    image->setPixmap(zavIcon().pixmap(32, 32));

    auto* title =
        label(this, "lblTitle", QStringLiteral("Anwendungstitel"), twipsRect(1050, 180, 4575, 480));
    // Changes a copy of the label's font, so the family stays the one the label already had.
    QFont titleFont = title->font();
    titleFont.setPointSize(16);
    titleFont.setBold(true);
    title->setFont(titleFont);

    auto* version =
        label(this, "lblVersion", QStringLiteral("Version"), twipsRect(1050, 690, 4575, 300));

    auto* description =
        label(this, "lblDescription",
              QStringLiteral("Control and config programm for Molvar-Temperature-Module"),
              twipsRect(1050, 1050, 4575, 540));
    description->setWordWrap(true);

    line(this, "Line1", 1710, QFrame::Plain);

    // The address rows follow each other every 270 twips (1860, 2130, 2400); the contact rows
    // start after a gap at 2790 and end at 3330 + 270 = 3600, above the line at 3750.
    label(this, "lblCompany", fromUtf8(maker::Company), twipsRect(1050, 1860, 4575, 270));
    label(this, "lblStreet", fromUtf8(maker::Street), twipsRect(1050, 2130, 4575, 270));
    label(this, "lblCity", fromUtf8(maker::City), twipsRect(1050, 2400, 4575, 270));
    label(this, "lblProgramming", QStringLiteral("Programm: ") + fromUtf8(maker::Programmer),
          twipsRect(1050, 2790, 4575, 270));
    label(this, "Label1", QStringLiteral("Telefon: ") + fromUtf8(maker::Telephone),
          twipsRect(1050, 3060, 4575, 270));
    label(this, "lblEmail", QStringLiteral("Email: ") + fromUtf8(maker::Email),
          twipsRect(1050, 3330, 4575, 270));

    line(this, "Line2", 3750, QFrame::Plain);

    auto* disclaimer =
        label(this, "lblDisclaimer",
              QStringLiteral("Hinweis: Dieses Programm ist gesetzlich und durch internationale "
                             "Abkommen geschützt. Wer das Programm oder Teile davon ohne "
                             "Erlaubnis vervielfältigt oder weitergibt, wird straf- und "
                             "zivilrechtlich verfolgt."),
              twipsRect(240, 3840, 5385, 990));
    disclaimer->setWordWrap(true);
    disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Beside the program or, where its folder cannot be written, the user's data folder;
    // a long path is cut in the middle, whole in the tip.
    const QString filesText =
        QStringLiteral("Event log and Value.ini: ") + QDir::toNativeSeparators(filesFolder);
    auto* files = label(this, "lblFilesFolder", filesText, twipsRect(240, 4845, 5385, 240));
    files->setToolTip(filesText);
    // Measured with the label's own font and width. The width never changes, so cutting once is
    // enough, and a text that fits comes back whole.
    files->setText(files->fontMetrics().elidedText(filesText, Qt::ElideMiddle, files->width()));

    line(this, "Line3", 5130, QFrame::Sunken);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setGeometry(twipsRect(4125, 5250, 1500, 405));
    // Enter presses OK.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* sysInfo = new QPushButton(QStringLiteral("&System-Info..."), this);
    sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    sysInfo->setGeometry(twipsRect(2475, 5250, 1500, 405));
    // A push button in a dialog is auto-default unless told otherwise and would take over Enter
    // when it has the focus; this keeps Enter with OK.
    sysInfo->setAutoDefault(false);
    connect(sysInfo, &QPushButton::clicked, this, [] { sysinfo::StartSysInfo(); });

    // The load of the dialog.
    version->setText(versionText());
    title->setText(QStringLiteral("ZAV"));
}

void frmAbout::showEvent(QShowEvent* event) {
    // Centred on the screen, not on the main window.
    if (const QScreen* s = screen()) {
        QRect frame = frameGeometry();
        // The available area leaves out task bars and docks. With 1920 x 1040 from (0, 0) its
        // centre is (959, 519), so a frame of 400 x 430 goes to (760, 305).
        frame.moveCenter(s->availableGeometry().center());
        // move() places the window with its frame, so the corner comes from frameGeometry(), title
        // bar included, not from geometry().
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}
