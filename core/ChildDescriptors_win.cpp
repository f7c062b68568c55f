#include "core/ChildDescriptors.h"

// Windows hands a child only the handles marked inheritable, and the program marks none.
void inheritOnlyStandardDescriptors(QProcess& /*process*/) {}
