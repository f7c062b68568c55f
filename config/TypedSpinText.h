#pragma once

#include <QObject>
#include <QString>

class QAbstractSpinBox;
class QLineEdit;

// What was last typed into a spin box. A box takes "5" while it waits for more digits
// and, on Enter or when the focus leaves it (a click on OK), puts its last value back
// before a page can read the text: this keeps what the user typed until the value
// changes by other means (the arrows, the page setting it).
class TypedSpinText : public QObject {
    Q_OBJECT
public:
    explicit TypedSpinText(QAbstractSpinBox* box);

    // Whether what was typed, if anything, is within the box's range; when it is not,
    // the typed text is back in the box, so the user sees what is refused.
    bool acceptable();
    // The box's value is the page's own again (after a load).
    void forget() { typed_.clear(); }

private:
    QAbstractSpinBox* box_;
    QLineEdit* edit_;
    QString typed_; // null: nothing typed since the value last changed
    double value_ = 0;
};
