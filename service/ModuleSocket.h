#pragma once

#include <memory>

class Winsock;

// The one place the fleet gets a module's socket from, so the socket layer can be
// exchanged for all modules at once. Non-blocking: a module that is down never holds
// up the others.
std::unique_ptr<Winsock> makeModuleSocket();
