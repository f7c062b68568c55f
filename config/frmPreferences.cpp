#include "config/frmPreferences.h"

#include "core/DayCount.h"
#include "core/MsgBox.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The spin box's suffix follows its count: "1 day", "3 days".
void followCount(QSpinBox* spin) {
    const auto suffix = [spin](int value) {
        spin->setSuffix(value == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
    };
    QObject::connect(spin, &QSpinBox::valueChanged, spin, suffix);
    suffix(spin->value());
}
} // namespace

HistoryPreferencesPage::HistoryPreferencesPage(const QString& historyFolder, Expiring expiring,
                                               QWidget* parent)
    : PreferencesPage(parent), expiring_(std::move(expiring)) {
    setObjectName(QStringLiteral("pageHistory"));
    const auto stored = settings::HistorySettings::read();
    storedDays_ = stored.days;

    chkHistoryEnabled_ = new QCheckBox(QStringLiteral("Record the measured values"), this);
    chkHistoryEnabled_->setObjectName(QStringLiteral("chkHistoryEnabled"));
    chkHistoryEnabled_->setChecked(stored.enabled);

    spinHistoryDays_ = new QSpinBox(this);
    spinHistoryDays_->setObjectName(QStringLiteral("spinHistoryDays"));
    spinHistoryDays_->setRange(0, settings::HistorySettings::MaxDays);
    // 0 removes nothing; saying so beats a bare zero.
    spinHistoryDays_->setSpecialValueText(QStringLiteral("keep all"));
    spinHistoryDays_->setValue(stored.days);
    followCount(spinHistoryDays_);

    txtHistoryFolder_ = new QLineEdit(QDir::toNativeSeparators(historyFolder), this);
    txtHistoryFolder_->setObjectName(QStringLiteral("txtHistoryFolder"));
    txtHistoryFolder_->setReadOnly(true);
    auto* open = new QPushButton(QStringLiteral("Open"), this);
    open->setObjectName(QStringLiteral("cmdOpenHistoryFolder"));
    connect(open, &QPushButton::clicked, this, [historyFolder] {
        // The folder is made with the first day file; before that there is nothing to open.
        QDir().mkpath(historyFolder);
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(historyFolder)))
            MsgBox(QStringLiteral("No program to open folders is set up on this system.\r\n\r\n"
                                  "The history folder is %1")
                       .arg(QDir::toNativeSeparators(historyFolder)),
                   QStringLiteral("ZAV"), MsgIcon::Information);
    });

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(txtHistoryFolder_, 1);
    folderRow->addWidget(open);
    auto* form = new QFormLayout(this);
    form->addRow(chkHistoryEnabled_);
    form->addRow(QStringLiteral("Keep"), spinHistoryDays_);
    form->addRow(QStringLiteral("Folder"), folderRow);
}

bool HistoryPreferencesPage::save() {
    settings::HistorySettings chosen;
    chosen.enabled = chkHistoryEnabled_->isChecked();
    chosen.days = spinHistoryDays_->value();
    if (chosen.days != storedDays_) {
        const int files = expiring_ ? expiring_(chosen.days) : 0;
        if (files > 0 && !MsgBox(daycount::expiryQuestion(files, chosen.days),
                                 QStringLiteral("ZAV"), MsgIcon::Question))
            return false;
    }
    chosen.write();
    storedDays_ = chosen.days;
    emit saved(chosen);
    return true;
}

frmPreferences::frmPreferences(const QString& historyFolder,
                               HistoryPreferencesPage::Expiring expiring, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmPreferences"));
    setWindowTitle(QStringLiteral("Preferences"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("tabPreferences"));
    addPage(new HistoryPreferencesPage(historyFolder, std::move(expiring)),
            QStringLiteral("History"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdPreferencesOK"));
    buttons->button(QDialogButtonBox::Cancel)
        ->setObjectName(QStringLiteral("cmdPreferencesCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &frmPreferences::accepted);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addWidget(buttons);
    resize(520, sizeHint().height());
}

void frmPreferences::addPage(PreferencesPage* page, const QString& title) {
    pages_->addTab(page, title);
}

void frmPreferences::accepted() {
    for (int i = 0; i < pages_->count(); ++i) {
        // A tab that is no PreferencesPage gives null here and is skipped.
        auto* page = qobject_cast<PreferencesPage*>(pages_->widget(i));
        if (page && !page->save()) {
            // Brings the refusing page to the front and keeps the dialog open. Pages before it are
            // already written and are saved again at the next OK.
            pages_->setCurrentIndex(i);
            return;
        }
    }
    emit saved();
    accept();
}
