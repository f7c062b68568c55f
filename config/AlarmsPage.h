#pragma once

#include "alarms/AlarmSettings.h"
#include "config/PreferencesPage.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class TypedSpinText;

// The "Alarms" page of the preferences: section [Alarms] of the store. The margin is
// a temperature difference shown in the display unit; the store keeps degrees Celsius.
class AlarmsPage : public PreferencesPage {
    Q_OBJECT
public:
    // `unitCode` as in the settings: 0 Celsius, 1 Fahrenheit, 2 Kelvin.
    explicit AlarmsPage(quint8 unitCode, QWidget* parent = nullptr);

    // Shows what the store holds; a bad stored value shows its default.
    void load(const AlarmSettings::LogLine& log = {});
    // Writes the shown values; false, nothing written and the range named on the page
    // and in a message box, when one is out of range (as typed, even where the box has
    // put its last value back).
    bool apply();
    bool save() override { return apply(); }

    // The values as shown, the margin back in degrees Celsius.
    AlarmSettings shown() const;

signals:
    void applied(const AlarmSettings& stored);

private:
    double toShown(double celsius) const;
    double toCelsius(double shownValue) const;

    quint8 unitCode_;
    // The stored margin as loaded: kept exactly while its rounded display is untouched.
    double loadedMarginCelsius_ = 0;
    double loadedMarginShown_ = 0;

    QSpinBox* spinUnreachable_ = nullptr;
    QSpinBox* spinReminder_ = nullptr;
    QCheckBox* chkPlausibility_ = nullptr;
    QDoubleSpinBox* spinMargin_ = nullptr;
    QCheckBox* chkSound_ = nullptr;
    QSpinBox* spinFlappingSwitches_ = nullptr;
    QSpinBox* spinFlappingMinutes_ = nullptr;
    QSpinBox* spinPaused_ = nullptr;
    QLabel* lblProblem_ = nullptr;
    TypedSpinText* typedUnreachable_ = nullptr;
    TypedSpinText* typedReminder_ = nullptr;
    TypedSpinText* typedMargin_ = nullptr;
    TypedSpinText* typedFlappingSwitches_ = nullptr;
    TypedSpinText* typedFlappingMinutes_ = nullptr;
    TypedSpinText* typedPaused_ = nullptr;
};
