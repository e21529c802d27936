// The history reader on any bytes: the one-piece and the parallel read agree, and whatever is
// accepted is written back and reads back as the same history.
#include "FuzzSupport.h"
#include "sessions/HistoryDecoder.h"
#include "sessions/HistoryEncoder.h"

using namespace stillwick;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::quietLogs();
    const QByteArray input = fuzz::bytes(data, size);

    // Runs of 64 bytes put every input of 128 bytes or more through the parallel read.
    const std::optional<SessionArchive> whole = HistoryDecoder(qsizetype(1) << 40).decode(input);
    const std::optional<SessionArchive> inRuns = HistoryDecoder(64).decode(input);
    FUZZ_CHECK(whole.has_value() == inRuns.has_value(), "both reads accept or both refuse");
    if (!whole)
        return 0;
    FUZZ_CHECK(*whole == *inRuns, "both reads give the same history");

    QString error;
    const std::optional<QByteArray> written = HistoryEncoder().encode(*whole, &error);
    if (!written)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    FUZZ_CHECK(written.has_value(), "what was read can be written");
    const std::optional<SessionArchive> reread = HistoryDecoder().decode(*written);
    FUZZ_CHECK(reread.has_value(), "what was written reads back");
    FUZZ_CHECK(reread->sessions.size() == whole->sessions.size() &&
                   reread->skips.size() == whole->skips.size(),
               "what was written holds every record");
    const std::optional<QByteArray> rewritten = HistoryEncoder().encode(*reread);
    FUZZ_CHECK(rewritten == written, "writing what was read back gives the same text");
    return 0;
}
