#pragma once
// A quit request returns at once and takes effect when a modal loop next runs: every loop
// started through execModal then ends with result 2 (cancel). A request made before any loop
// runs stays pending, because Qt's quit() does nothing while no loop runs.

#include <functional>

class QDialog;

namespace QuitRequest {
void request();
bool isPending();
// `then` runs at each request, on the window thread, until unwatch is given what watch returned.
int watch(std::function<void()> then);
void unwatch(int id);
int execModal(QDialog *dialog);
void resetForTests();
}
