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

// The text of a planner task's failure, for a log line or the screen.
inline QString describePlannerFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PlannerError &planner) {
        return planner.message();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace stillwick
