#include "service/WebFront.h"

#include "service/WebFleet.h"
#include "web/WebConsole.h"

struct WebFront::Parts {
    explicit Parts(Fleet& fleet) : view(fleet), console(view) {}
    WebFleet view;
    WebConsole console;
};

WebFront::WebFront(Fleet& fleet) : parts_(std::make_unique<Parts>(fleet)) {}

WebFront::~WebFront() = default;

QString WebFront::start(const QString& listen) {
    return parts_->console.start(listen) ? QString() : parts_->console.error();
}
