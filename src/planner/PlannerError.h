#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace stillwick {

// The planner's errors that reach the user: each carries the message the user sees.
class PlannerError : public std::exception {
public:
    virtual QString message() const = 0;
    const char *what() const noexcept override
    {
        m_what = message().toUtf8();
        return m_what.constData();
    }

private:
    mutable QByteArray m_what;
};

} // namespace stillwick
