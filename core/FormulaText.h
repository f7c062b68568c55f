#pragma once

#include <QStringView>

namespace formulatext {

// Whether a spreadsheet opening a CSV file would run the text as a formula: it begins
// with "=", "+", "-", "@", a tab or a carriage return. Apostrophes before it are looked
// through, so that a text that begins with the guard itself keeps it through a round
// trip (the guard is one more apostrophe).
bool takenForFormula(QStringView text);

} // namespace formulatext
