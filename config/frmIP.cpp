#include "config/frmIP.h"

#include "core/EventLog.h"
#include "core/Geometry.h"
#include "core/IPGueltig.h"
#include "core/ModuleState.h"
#include "core/MsgBox.h"
#include "core/Numbers.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Starting texts of the boxes; formLoad overwrites them, and they stay only if it ends before its
// loop.
constexpr std::array<const char*, 4> DesignOctets{"192", "168", "100", "200"};

// Positions and sizes in twips on the 4695 x 2295 form.
constexpr int LabelLeft = 120;
constexpr int LabelWidth = 1500;
constexpr int FieldLeft = 1680;
constexpr int FieldWidth = 2895;
constexpr int RowHeight = 420;
constexpr int OldRowTop = 180;
constexpr int NewRowTop = 840;
constexpr int BoxTop = 780;
constexpr int BoxWidth = 660;
// Four boxes and three gaps fill the field exactly: 4 x 660 + 3 x 85 = 2895, which is FieldWidth.
constexpr int BoxGap = 85;
constexpr int BoxHeight = 480;
constexpr int ButtonTop = 1560;
constexpr int ButtonWidth = 1215;
constexpr int ButtonHeight = 495;

QFont formFont() {
    // Requested as designed; where the face is missing Qt substitutes a sans serif.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    // A half point size needs setPointSizeF; setPointSize takes whole numbers.
    font.setPointSizeF(13.5);
    return font;
}

} // namespace

frmIP::frmIP(ModuleState& state, const EventLog& log, QWidget* parent)
    : QDialog(parent), state_(state), log_(log) {
    // Qt deletes the dialog when it closes, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("IP-Address"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Sized before the centring below, which uses rect().
    setFixedSize(geometry::twipsSize(4695, 2295));
    buildControls();
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());

    formLoad();
}

void frmIP::buildControls() {
    const QFont font = formFont();
    auto place = [&](QWidget* widget, const char* name, QRect twips) {
        widget->setObjectName(QLatin1String(name));
        widget->setFont(font);
        widget->setGeometry(twips);
    };

    Label1_ = new QLabel(QStringLiteral("IP-Address:"), this);
    place(Label1_, "Label1", geometry::twipsRect(LabelLeft, OldRowTop, LabelWidth, RowHeight));
    lbloldIP_ = new QLabel(this);
    lbloldIP_->setAlignment(Qt::AlignCenter);
    place(lbloldIP_, "lbloldIP", geometry::twipsRect(FieldLeft, OldRowTop, FieldWidth, RowHeight));
    Label2_ = new QLabel(QStringLiteral("Change in"), this);
    place(Label2_, "Label2", geometry::twipsRect(LabelLeft, NewRowTop, LabelWidth, RowHeight));

    for (int i = 0; i < int(Text1_.size()); ++i) {
        Text1_[i] = new QLineEdit(QLatin1String(DesignOctets[i]), this);
        const QByteArray name = "Text1_" + QByteArray::number(i);
        // The left edges come to 1680, 2425, 3170 and 3915; the last box ends at 4575, level with
        // the Cancel button.
        place(
            Text1_[i], name.constData(),
            geometry::twipsRect(FieldLeft + i * (BoxWidth + BoxGap), BoxTop, BoxWidth, BoxHeight));
    }

    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(geometry::twipsRect(FieldLeft, ButtonTop, ButtonWidth, ButtonHeight));
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setGeometry(geometry::twipsRect(FieldLeft + FieldWidth - ButtonWidth, ButtonTop,
                                                ButtonWidth, ButtonHeight));
    // Neither is a default button, and a focused one does not take Enter either.
    for (QPushButton* button : {cmdOK_, cmdCancel_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    setTabOrder(Text1_[0], Text1_[1]);
    setTabOrder(Text1_[1], Text1_[2]);
    setTabOrder(Text1_[2], Text1_[3]);
    setTabOrder(Text1_[3], cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);
    Text1_[0]->setFocus();

    connect(cmdOK_, &QPushButton::clicked, this, &frmIP::cmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmIP::cmdCancel_Click);
}

void frmIP::formLoad() {
    log_.trap(QStringLiteral("IPCHANCE open Sub"), [&] {
        lbloldIP_->setText(state_.ModuleIP);
        // Fills state_.IPOctets, so it has to run before the loop reads them.
        SplitIPOctets(state_, state_.ModuleIP);
        for (int i = 0; i < int(Text1_.size()); ++i)
            Text1_[i]->setText(QString::number(state_.IPOctets[i]));
    });
}

void frmIP::cmdOK_Click() {
    log_.trap(QStringLiteral("IPCHANCE OK Sub"), [&] {
        // Collected over all four boxes and tested after the loop, so several bad octets give one
        // message.
        bool rejected = false;
        for (int i = 0; i < int(Text1_.size()); ++i) {
            const QString text = Text1_[i]->text();
            // Both readings are taken for every box, as the check has always done.
            const bool numeric = num::isNumeric(text);
            const double value = num::leadingValue(text);
            // 0 and 255 pass, -1 and 256 do not; only a text that passes both tests reaches
            // textToByte.
            if (numeric && value >= 0 && value < 256)
                state_.NewIPOctets[i] = num::textToByte(text);
            else
                rejected = true;
        }
        if (rejected) {
            MsgBox(QStringLiteral("Invalid input"), QStringLiteral("ZAV"), MsgIcon::Critical);
            // Leaves the lambda only: the dialog stays open with the typed texts and the link is
            // not handed back.
            return;
        }
        handBackLink(state_, ModuleState::ModeIPChange);
        accept();
    });
}

void frmIP::cmdCancel_Click() {
    // The boxes are not read; the mode alone tells what happens next.
    handBackLink(state_, ModuleState::ModeReadSettings);
    reject();
}

void frmIP::closeEvent(QCloseEvent* event) {
    // The close box is Cancel: otherwise nothing would reconnect after the module has
    // hung up on "END". OK and Cancel close without this event.
    if (isVisible())
        cmdCancel_Click();
    // After Cancel the dialog is already hidden, so the base class does not reject it a second
    // time.
    QDialog::closeEvent(event);
}

void frmIP::keyPressEvent(QKeyEvent* event) {
    // QDialog would close on Esc and press a default button on Enter; this form does
    // neither.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
