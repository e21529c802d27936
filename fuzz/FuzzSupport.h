#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken promise of the code under test: print it and abort, so libFuzzer keeps the input.
#define FUZZ_CHECK(condition, what)                                                                          \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "fuzz check failed: %s (%s)\n", what, #condition);                          \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace stillwick::fuzz {

// Warnings about refused input are the expected answer to most inputs and would only slow the
// run; STILLWICK_FUZZ_LOG=1 keeps them.
inline void quietLogs()
{
    static const bool done = [] {
        if (qEnvironmentVariableIntValue("STILLWICK_FUZZ_LOG") == 0)
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    (void)done;
}

// A deep copy: the parsers may rely on the terminating NUL that fromRawData() would not give.
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace stillwick::fuzz
