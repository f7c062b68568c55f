/*
 * Builds the start-up window from fixed labels and puts it on the screen without an event loop.
 * The constructor fills in everything, the version text included, so showNow() only has to centre,
 * show and paint the finished window.
 */
#include "app/frmSplash.h"

#include "app/Controls.h"
#include "app/Maker.h"
#include "app/VersionText.h"
#include "core/Geometry.h"
#include "icon/AppIcon.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>

using controls::applyFont;
using controls::label;
using geometry::twipsRect;

frmSplash::frmSplash(QWidget* parent) : QFrame(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSplash"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(2);
    setFixedSize(geometry::twipsSize(7380, 4605));
    setAutoFillBackground(true);

    // 1440 twips are one inch, 96 pixels at 96 dpi, which is the size of the pixmap asked for.
    auto* picture = label(this, "imgLogo", {}, twipsRect(480, 600, 1440, 1440));
    picture->setPixmap(zavIcon().pixmap(96, 96));

    auto* product =
        label(this, "lblProductName", QStringLiteral("ZAV"), twipsRect(2280, 480, 4560, 1200));
    applyFont(product, 40, true);

    lblVersion_ = label(this, "lblVersion", {}, twipsRect(2280, 2100, 4560, 360));
    lblVersion_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    applyFont(lblVersion_, 11, true);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(twipsRect(480, 2700, 6420, 60));

    label(this, "lblCompany", QString::fromUtf8(maker::Company), twipsRect(480, 2940, 6420, 300));
    label(this, "lblStreet", QString::fromUtf8(maker::Street), twipsRect(480, 3270, 6420, 300));
    label(this, "lblCity", QString::fromUtf8(maker::City), twipsRect(480, 3600, 6420, 300));

    // The load of the splash: the version label.
    lblVersion_->setText(versionText());
}

void frmSplash::showNow() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres within the area left free by task bars and panels. Without a primary screen the
        // position is left to the platform.
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    repaint();
    // Lets the window system's pending events through so the picture appears, while clicks and
    // keys stay queued during the load.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
