#pragma once

#include <QString>
#include <QStringView>

namespace logtext {

// A text from outside (a module's reply, an alias, a peer's words) made safe for a log
// line: no control character reaches the log, so the text can neither end the entry
// nor start a forged one, nor drive the terminal that shows it.
//   NUL, tab, CR, LF         -> \0 \t \r \n
//   other C0, DEL, C1        -> \xNN (two lower-case hex digits)
//   a backslash              -> \\ where it would read as one of the above, else as is
// Ordinary texts come back unchanged, Windows paths included.
QString escaped(QStringView text);

} // namespace logtext
