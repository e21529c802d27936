#pragma once

#include <QString>

class QWidget;

namespace stillwick::screenshots {

class Context;

// The full-screen prompts on a hub of their own, in a state named
// "<prompt>-<moment>-<opaque|translucent>": translucent is the surface over a running
// compositor, drawn over a fixed backdrop; opaque is the same without one.
QWidget *promptScreen(const QString &state, Context &context);

} // namespace stillwick::screenshots
