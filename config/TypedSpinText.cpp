#include "config/TypedSpinText.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QValidator>

TypedSpinText::TypedSpinText(QAbstractSpinBox* box)
    : QObject(box), box_(box), edit_(box->findChild<QLineEdit*>()) {
    // textEdited comes from the keyboard only, never from the box putting a value back.
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) { typed_ = text; });
    // Enter announces the value again even where the box only put it back: only a
    // value that really changed replaces what was typed.
    const auto changed = [this](double value) {
        if (value != value_)
            typed_.clear();
        value_ = value;
    };
    if (auto* spin = qobject_cast<QSpinBox*>(box)) {
        value_ = spin->value();
        connect(spin, &QSpinBox::valueChanged, this, changed);
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(box)) {
        value_ = spin->value();
        connect(spin, &QDoubleSpinBox::valueChanged, this, changed);
    }
}

bool TypedSpinText::acceptable() {
    if (typed_.isNull())
        return box_->hasAcceptableInput();
    QString text = typed_;
    int position = 0;
    if (box_->validate(text, position) == QValidator::Acceptable)
        return true;
    edit_->setText(typed_);
    return false;
}
