// The history reader on any bytes: the one-piece and the parallel read agree, and whatever is
// accepted is written back and reads back as the same history.
#include "FuzzSupport.h"
#include "sessions/HistoryDecoder.h"
#include "sessions/HistoryEncoder.h"

using namespace stillwick;

namespace {

// Runs of 64 bytes put every input of 128 bytes or more through the parallel read.
const HistoryDecoder inSmallRuns(64);

void checkReadsAgree(const QByteArray &text, const std::optional<SessionArchive> &whole)
{
    int runs = 0;
    if (const std::optional<SessionArchive> inRuns = inSmallRuns.decodeInRuns(text, &runs)) {
        FUZZ_CHECK(whole.has_value(), "the parallel read accepts only what the one-piece read accepts");
        FUZZ_CHECK(*inRuns == *whole, "both reads give the same history");
    }
    const std::optional<SessionArchive> decoded = inSmallRuns.decode(text);
    FUZZ_CHECK(decoded.has_value() == whole.has_value() && (!whole || *decoded == *whole),
               "a read gives what the one-piece read gives");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::quietLogs();
    const QByteArray input = fuzz::bytes(data, size);
    const std::optional<SessionArchive> whole = HistoryDecoder::decodeInOnePiece(input);
    checkReadsAgree(input, whole);
    if (!whole)
        return 0;

    QString error;
    const std::optional<QByteArray> written = HistoryEncoder().encode(*whole, &error);
    if (!written)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    FUZZ_CHECK(written.has_value(), "what was read can be written");
    const std::optional<SessionArchive> reread = HistoryDecoder::decodeInOnePiece(*written);
    FUZZ_CHECK(reread.has_value(), "what was written reads back");
    FUZZ_CHECK(*reread == *whole, "what was written reads back as the same history");
    // Our own layout is what the parallel read is made for.
    checkReadsAgree(*written, reread);
    return 0;
}
