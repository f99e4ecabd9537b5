// The light curtain's frame cutter on byte streams written by hand: how frames are recognised, when
// they are decoded, and what is thrown away.
#include "drivers/serial/CmlFrames.h"
#include "pass/RecordFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace serial::cml;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A frame as the curtain sends it: start, address 1, beam-byte count, beams, zeros.
Bytes Frame(const Bytes& beams)
{
    Bytes frame(kFrameSize, 0);
    frame[0] = kFrameStart;
    frame[1] = 0x01;
    frame[2] = std::uint8_t(beams.size());
    std::copy(beams.begin(), beams.end(), frame.begin() + kBeamOffset);
    return frame;
}

Bytes Beams(std::uint8_t first, int count = 12)
{
    Bytes beams(size_t(count), 0xFF);
    beams[0] = first;
    return beams;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Feeds the reads in turn; the beams of every frame completed, in order.
std::vector<Bytes> Cut(const std::vector<Bytes>& reads, int beamBytes = 12, FrameCutter* cutter = nullptr)
{
    FrameCutter local;
    FrameCutter& c = cutter ? *cutter : local;
    std::vector<Bytes> frames;
    Bytes beams;
    for (const Bytes& read : reads)
        if (c.Append(read, beamBytes, beams))
            frames.push_back(beams);
    return frames;
}

TEST(CmlFrames, ConfigurationFramesAreSentInOrder)
{
    const auto frames = ConfigurationFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].size(), 25u);
    EXPECT_EQ(frames[1].size(), 13u);
    EXPECT_EQ(frames[2].size(), 8u);
    EXPECT_EQ(frames[2][1], 0x05) << "the output is switched on last";
}

TEST(CmlFrames, CutterCases)
{
    const Bytes a = Frame(Beams(0x01));
    const Bytes b = Frame(Beams(0x02));
    const Bytes c = Frame(Beams(0x03));
    const Bytes aBeams = Beams(0x01), bBeams = Beams(0x02), cBeams = Beams(0x03);
    struct Case
    {
        const char* name;
        std::vector<Bytes> reads;
        std::vector<Bytes> frames;
    };
    const Case cases[] = {
        {"one frame in one read", {a}, {aBeams}},
        {"a frame split after its start byte",
         {Bytes(a.begin(), a.begin() + 1), Bytes(a.begin() + 1, a.end())},
         {aBeams}},
        {"a frame in three pieces",
         {Bytes(a.begin(), a.begin() + 10), Bytes(a.begin() + 10, a.begin() + 20),
          Bytes(a.begin() + 20, a.end())},
         {aBeams}},
        // The later frame waits for the next frame start; then it is decoded.
        {"two frames in one read", {Join({a, b})}, {aBeams}},
        {"two frames, then the next start", {Join({a, b}), Bytes{kFrameStart}}, {aBeams, bBeams}},
        // Only the last complete frame of a read is decoded.
        {"three frames in one read", {Join({a, b, c})}, {bBeams}},
        {"one frame per read", {a, b, c}, {aBeams, bBeams, cBeams}},
        {"a frame and the start of the next",
         {Join({a, Bytes(b.begin(), b.begin() + 5)}), Bytes(b.begin() + 5, b.end())},
         {aBeams, bBeams}},
        // Noise before the first frame: it waits for the next frame start.
        {"noise before a frame", {Join({Bytes{0x55, 0x66}, a}), b}, {aBeams}},
        // A stray start byte delays the next frame until the one after it has started.
        {"a stray start byte between frames", {a, Bytes{kFrameStart, 0x66}, b, c}, {aBeams, bBeams}},
        // A beam byte equal to the start byte hides the frame boundary: that frame (and a frame
        // still waiting before it) is skipped, not decoded out of step, and the stream is decoded
        // again from the next clean pair.
        {"a start byte among the beams", {a, Frame(Beams(kFrameStart)), b, c}, {aBeams, bBeams}},
        {"a start byte among the beams, frames in pairs",
         {Join({a, Frame(Beams(kFrameStart))}), Join({b, c}), a},
         {bBeams, cBeams}},
        {"a start byte with 35 bytes behind it", {Join({a, Bytes{0x00}})}, {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Cut(k.reads), k.frames) << k.name;
}

// Where each completed frame began in the stream: the reader dates a frame by the read that brought
// its first byte.
TEST(CmlFrames, CompletedFramesKnowWhereTheyBegan)
{
    const Bytes a = Frame(Beams(0x01)), b = Frame(Beams(0x02));
    FrameCutter cutter;
    Bytes beams;
    ASSERT_TRUE(cutter.Append(a, 12, beams));
    EXPECT_EQ(cutter.FrameOffset(), 0u);
    EXPECT_EQ(cutter.BufferOffset(), 34u);
    // Two frames and noise in one read: the first completes when the second has started.
    ASSERT_TRUE(cutter.Append(Join({Bytes{0x55, 0x66, 0x77}, b, a}), 12, beams));
    EXPECT_EQ(beams, Beams(0x02));
    EXPECT_EQ(cutter.FrameOffset(), 37u);
    EXPECT_EQ(cutter.BufferOffset(), 71u) << "the second frame waits";
    ASSERT_TRUE(cutter.Append(Bytes{kFrameStart}, 12, beams));
    EXPECT_EQ(beams, Beams(0x01));
    EXPECT_EQ(cutter.FrameOffset(), 71u);
    EXPECT_EQ(cutter.BufferOffset(), 105u);
}

TEST(CmlFrames, FramesAreDatedByTheReadThatBroughtTheirStart)
{
    const Bytes a = Frame(Beams(0x01)), b = Frame(Beams(0x02));
    struct Read
    {
        Bytes bytes;
        int distance; // the reader's distance at this read
    };
    // A frame in two pieces, then one frame per read with the cutter a frame behind (it waits for the
    // next start), then a frame whose start came in a read of its own.
    const std::vector<Read> reads = {{Bytes(a.begin(), a.begin() + 20), 100},
                                     {Bytes(a.begin() + 20, a.end()), 101},
                                     {Join({Bytes{0x55}, b}), 102},
                                     {a, 103},
                                     {b, 104},
                                     {Bytes{kFrameStart}, 105},
                                     {Bytes(a.begin() + 1, a.end()), 106},
                                     {Bytes{kFrameStart}, 107}};
    FrameCutter cutter;
    ReadArrivals arrivals;
    Bytes beams;
    std::vector<int> dated;
    for (const Read& r : reads) {
        arrivals.Add(r.bytes.size(), {0.0, r.distance});
        if (cutter.Append(r.bytes, 12, beams))
            dated.push_back(arrivals.At(cutter.FrameOffset()).distance);
        arrivals.DropBefore(cutter.BufferOffset());
        EXPECT_LE(arrivals.Kept(), 3u);
    }
    EXPECT_EQ(dated, (std::vector<int>{100, 102, 103, 104, 105}));
}

TEST(CmlFrames, AllBeamsFreeGive96Ones)
{
    FrameCutter cutter;
    Bytes beams;
    ASSERT_TRUE(cutter.Append(Frame(Bytes(12, 0xFF)), 12, beams));
    std::string text;
    engine::AppendBeamString(text, beams.data(), int(beams.size()));
    EXPECT_EQ(text, std::string(96, '1'));

    ASSERT_TRUE(cutter.Append(Frame(Bytes{0x80, 0x01}), 2, beams));
    text.clear();
    engine::AppendBeamString(text, beams.data(), int(beams.size()));
    EXPECT_EQ(text, "1000000000000001") << "most significant bit first";
}

TEST(CmlFrames, BeamByteCountIsKeptInsideTheFrame)
{
    struct Case
    {
        int asked;
        size_t taken;
    } cases[] = {{12, 12}, {0, 0}, {-3, 0}, {31, 31}, {32, 31}, {1000, 31}};
    for (const Case& c : cases) {
        FrameCutter cutter;
        Bytes beams;
        ASSERT_TRUE(cutter.Append(Frame(Bytes(31, 0xAA)), c.asked, beams)) << c.asked;
        EXPECT_EQ(beams.size(), c.taken) << c.asked;
    }
}

TEST(CmlFrames, BufferStaysBounded)
{
    FrameCutter cutter;
    Bytes beams;
    // Bytes that never form a frame: no start byte at all, then start bytes at the wrong spacing.
    for (int i = 0; i < 100; ++i) {
        cutter.Append(Bytes(50, 0x11), 12, beams);
        EXPECT_LE(cutter.Buffered(), kMaxBuffered);
    }
    for (int i = 0; i < 100; ++i) {
        Bytes junk(50, 0x11);
        junk[size_t(i % 50)] = kFrameStart;
        cutter.Append(junk, 12, beams);
        EXPECT_LE(cutter.Buffered(), kMaxBuffered);
    }
    // The stream recovers: the next frames are decoded, none out of step.
    const std::vector<Bytes> frames =
        Cut({Frame(Beams(0x07)), Frame(Beams(0x08)), Frame(Beams(0x09))}, 12, &cutter);
    ASSERT_FALSE(frames.empty());
    for (const Bytes& f : frames)
        EXPECT_TRUE(f == Beams(0x07) || f == Beams(0x08) || f == Beams(0x09));
}

} // namespace
