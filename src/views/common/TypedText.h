#pragma once

#include <QString>

namespace stillwick {

// Spaces and tabs only: a line break is part of what was typed.
inline QString trimmedBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// What the user named (a mode, a task, a habit) as the text of a button, an action, a menu, a
// tab or a label with a buddy, where Qt reads "&" as the mark of an Alt shortcut: doubled, each
// "&" shows as typed and none makes a shortcut.
inline QString withoutMnemonic(const QString &text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace stillwick
