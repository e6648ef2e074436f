#pragma once
// The login and the main window's start-up calls, each held in turn by the operator service
// (HeldCall). The window the user sees paints: the login window through the login and the
// account information (asked for while the main window is being shown), the main window
// through the product calls. The click goes to a part of it that does nothing with one.

#include "HeldCall.h"

#include <QStringList>

#include <memory>
#include <vector>

class OperatorSim;

namespace StartupHolds {

// The account service's calls of a login and a start-up, as the service logs them.
QStringList accountCalls();

std::vector<std::unique_ptr<HeldCall>> hold(OperatorSim &sim, const QStringList &operations);

} // namespace StartupHolds
