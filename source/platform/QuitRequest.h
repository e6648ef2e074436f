#pragma once
// A quit request returns at once and takes effect when a modal loop next runs: every loop
// started through execModal then ends with result 2 (cancel). A request made before any loop
// runs stays pending, because Qt's quit() does nothing while no loop runs.

class QDialog;

namespace QuitRequest {
void request();
bool isPending();
int execModal(QDialog *dialog);
void resetForTests();
}
