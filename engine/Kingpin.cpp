// Kingpin position of a semi-trailer from the light-curtain recording "Pin.rec".
#include "engine/Kestran.h"

#include "pass/ConsoleOut.h"
#include "pass/TextFields.h"

#include <QFile>

#include <algorithm>

namespace engine {
namespace {

struct PinRecord
{
    int distance = 0;
    int blocked = 0; // "0" characters: beams interrupted by the trailer
    int smoothed = 0;
};

// Returns true only when every record from `from` to `to`, both included, has at least one blocked
// beam. The caller keeps both indices inside the vector.
bool blockedRun(const std::vector<PinRecord>& records, int from, int to)
{
    for (int i = from; i <= to; ++i)
        if (records[i].blocked <= 0)
            return false;
    return true;
}

} // namespace

bool Kestran::ReadPinFile(const QString& path)
{
    // The position is reset first, so any early return leaves 0 rather than the result of an
    // earlier file.
    kingpinPosition_ = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ConsoleOut("can not open the file");
        return false;
    }
    const QByteArray content = file.readAll();
    LineReader lines(std::string_view(content.constData(), size_t(content.size())));
    std::vector<std::string_view> fields;
    std::vector<PinRecord> records;
    std::string_view line;
    while (lines.Next(line)) {
        SplitTabs(line, fields);
        PinRecord record;
        if (fields.size() > 1)
            record.distance = ParseRecordInt(fields[1]);
        if (fields.size() > 2)
            record.blocked = int(std::count(fields[2].begin(), fields[2].end(), '0'));
        // A line with too few fields still adds a record with zero values, so record indices stay
        // in step with the lines of the file.
        records.push_back(record);
    }

    const int N = int(records.size());
    // With ten or fewer records the method returns false before kingpinSpan_ is touched.
    if (N <= 10)
        return false;

    // Span of the blocked stretch: first and last five blocked records in a row.
    kingpinSpan_ = 0;
    int first = 0;
    // Scans forward for the first run of five blocked records. If no such run is found, first
    // stays 0.
    for (int j = 0; j < N - 5; ++j)
        if (blockedRun(records, j, j + 4)) {
            first = j;
            break;
        }
    int last = 0;
    // Scans backward, and the first test with k = N checks records N-5 to N-1. If no run is found,
    // last stays 0.
    for (int k = N; k >= 5; --k)
        if (blockedRun(records, k - 5, k - 1)) {
            last = k - 1;
            break;
        }
    // Example: a first distance of 5200 and a last distance of 1900 give a span of 3300.
    kingpinSpan_ = records[first].distance - records[last].distance;

    // Takes an integer mean of five blocked counts centred on k. Means below kingpinThreshold_
    // become 0, and the two records at each end keep smoothed 0. Example: counts 3,4,5,6,7 give a
    // sum of 25 and a mean of 5, which becomes 0 when the threshold is 6.
    for (int k = 2; k <= N - 3; ++k) {
        int sum = 0;
        for (int i = k - 2; i <= k + 2; ++i)
            sum += records[i].blocked;
        const int s = sum / 5;
        records[k].smoothed = s >= kingpinThreshold_ ? s : 0;
    }

    // The kingpin region: a blocked run of 300 to 1000 mm of travel.
    int a = 2, b = 2;
    // a and b mark the current run of nonzero smoothed records. A run is judged only at the first
    // zero after it, so a run still open at N-3 is never judged.
    for (int l = 2; l <= N - 3; ++l) {
        if (records[l].smoothed > 0) {
            if (records[l - 1].smoothed > 0)
                b = l;
            else
                a = b = l;
            continue;
        }
        if (records[l - 1].smoothed <= 0)
            continue;
        // Only travel from 301 to 999 is accepted, because both bounds are exclusive. Example:
        // 2400 - 1800 = 600 is accepted, while 1000 is rejected.
        const int travel = records[a].distance - records[b].distance;
        if (!(300 < travel && travel < 1000))
            continue;
        long long sum = 0;
        int count = 0;
        // Averages the distances of the records in the run whose raw blocked count reaches
        // kingpinBlockedThreshold_. Example: qualifying distances 2000, 1950 and 1900 give 1950.
        // If no record qualifies, the distance of the middle record is used.
        for (int i = a; i <= b; ++i)
            if (records[i].blocked >= kingpinBlockedThreshold_) {
                sum += records[i].distance;
                ++count;
            }
        kingpinPosition_ = count > 0 ? int(sum / count) : records[(a + b) / 2].distance;
        return true;
    }
    return false;
}

} // namespace engine
