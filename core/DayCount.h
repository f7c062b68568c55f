#pragma once

#include <QString>

// Counts of days and day files as an operator reads them: "1 day", "3 days".
namespace daycount {

QString days(int count);
QString dayFiles(int count);

// The question before a retention deletes day files, and the event-log line after it.
QString expiryQuestion(int files, int keepDays);
QString expiredLine(int files, int keepDays);

} // namespace daycount
