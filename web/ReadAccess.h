#pragma once

#include <QString>

// Whether reading the console needs a login: never on loopback, where only this
// machine reaches it; elsewhere unless the site made reading public.
bool readNeedsLogin(const QString& listenHost, bool publicRead);
