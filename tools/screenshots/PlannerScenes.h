#pragma once

#include <QString>

class QWidget;

namespace stillwick::screenshots {

class Context;

// The planner screen on a hub of its own, talking to tools/fake-planner on 127.0.0.1:
// "signedout", "password" (the form filled in, a wrong password refused), "browser" (waiting for
// the browser), "tasks" (also "tasks-narrow"), "running" (a session on one task, the others offering to
// switch), "account-notice", "web-timer" and "offline" (the planner gone).
QWidget *plannerScreen(const QString &state, Context &context);

} // namespace stillwick::screenshots
