#pragma once

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>

// Controls placed as the window designs have them: named, so tests find them, and at
// a fixed place converted from twips.
namespace controls {

template <typename Widget> Widget* place(Widget* widget, const QString& name, const QRect& at) {
    widget->setObjectName(name);
    widget->setGeometry(at);
    return widget;
}

inline QLabel* label(QWidget* parent, const QString& name, const QString& text, const QRect& at) {
    return place(new QLabel(text, parent), name, at);
}

inline void applyFont(QWidget* widget, int pointSize, bool bold) {
    QFont font = widget->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    widget->setFont(font);
}

} // namespace controls
