// The decoders of the stored modes, loop settings and planner routing on any JSON text. Whatever
// is accepted is cleaned as the stores clean it; cleaning again changes nothing, and the cleaned
// value is stored and read back unchanged, as at every launch.
#include "FuzzSupport.h"
#include "sessions/CycleSettings.h"
#include "sessions/FocusMode.h"
#include "sessions/VerdaleRouting.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace stillwick;

namespace {

template <typename T> void checkStoredForm(const QJsonValue &value, const char *what)
{
    const Result<T> decoded = T::fromJson(value);
    if (decoded.hasError())
        return;
    const T cleaned = decoded->sanitized();
    FUZZ_CHECK(cleaned.sanitized() == cleaned, what);

    // Through the text the preferences file holds.
    const QByteArray text = QJsonDocument(cleaned.toJson()).toJson(QJsonDocument::Compact);
    const Result<T> reread = T::fromJson(QJsonDocument::fromJson(text).object());
    FUZZ_CHECK(reread.ok(), what);
    FUZZ_CHECK(*reread == cleaned, what);
    FUZZ_CHECK(reread->sanitized() == cleaned, what);
}

void check(const QJsonValue &value)
{
    checkStoredForm<FocusMode>(value, "a stored mode reads back as stored");
    checkStoredForm<CycleSettings>(value, "stored loop settings read back as stored");
    checkStoredForm<VerdaleRouting>(value, "stored routing reads back as stored");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::quietLogs();
    const QJsonDocument document = QJsonDocument::fromJson(fuzz::bytes(data, size));
    // The modes are stored as a list, the others as one object.
    if (document.isArray()) {
        for (const QJsonValue &value : document.array())
            check(value);
    } else if (document.isObject()) {
        check(document.object());
    }
    return 0;
}
