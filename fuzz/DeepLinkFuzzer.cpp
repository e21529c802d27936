// The application's links on any text a web page or another program could open: a link is read
// or refused, and what is read keeps to the grammar's bounds.
#include "FuzzSupport.h"
#include "planner/VerdaleDeepLink.h"

using namespace stillwick;

namespace {

void checkValue(const std::optional<QString> &value)
{
    if (value)
        FUZZ_CHECK(!value->isEmpty() && value->trimmed() == *value, "a value is trimmed and not blank");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::quietLogs();
    const QUrl url(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    const std::optional<VerdaleDeepLink> link = VerdaleDeepLink::parse(url);
    if (!link)
        return 0;
    FUZZ_CHECK(url.scheme().compare(QLatin1String("stillwick"), Qt::CaseInsensitive) == 0,
               "only our own scheme is read");
    if (const VerdaleDeepLink::Focus *focus = link->asFocus()) {
        checkValue(focus->taskID);
        for (const auto *value : {&focus->masterID, &focus->categoryID, &focus->weekID, &focus->dayID,
                                  &focus->title, &focus->uid})
            checkValue(*value);
        if (focus->minutes)
            FUZZ_CHECK(*focus->minutes >= 1 && *focus->minutes <= 240, "minutes within 1 to 240");
    }
    return 0;
}
