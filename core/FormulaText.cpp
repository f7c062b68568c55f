/*
 * Decides by a single character, the first that is not an apostrophe.
 */
#include "core/FormulaText.h"

namespace formulatext {

bool takenForFormula(QStringView text) {
    qsizetype at = 0;
    while (at < text.size() && text[at] == u'\'')
        ++at;
    // Empty or nothing but apostrophes: text[at] would lie past the end.
    if (at == text.size())
        return false;
    const QChar first = text[at];
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
           first == u'\r';
}

} // namespace formulatext
