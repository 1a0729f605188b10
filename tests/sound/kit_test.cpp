// The real sound kit over SDL's file-writing audio driver: detection, the output format
// of each card, music, master volume and fades, effects on the spare channels, bad
// modules, and shutdown.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "machine/conio.hpp"
#include "machine/host.hpp"
#include "machine/machine.hpp"
#include "mod_fixture.hpp"
#include "sound/MODCODE.hpp"
#include "sound/kit/amp.hpp"
#include "sound/kit/card.hpp"
#include "sound/kit/cdi.hpp"
#include "sound/kit/detect.hpp"
#include "sound/kit/mcp.hpp"
#include "sound/kit/memory.hpp"
#include "sound/kit/output.hpp"
#include "sound/kit/timer.hpp"
#include "support/test_host.hpp"

namespace fs = std::filesystem;

namespace {

std::vector<void (*)()> exits;
int record_exit(void (*fn)()) {
    exits.push_back(fn);
    return 0;
}

// A host whose waits take real time, so the fades can be heard in the output file; on a
// fresh machine of its own while it lives.
struct RealClockHost : machine::Host {
    machine::Machine machine;
    machine::Machine* previous = &machine::current();
    RealClockHost() {
        machine.reset();
        machine.host = this;
        machine::set_current(&machine);
    }
    ~RealClockHost() override { machine::set_current(previous); }
    void look_for_keys() override {}
    void wait_for_key() override {}
    void sleep_ms(std::uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    std::uint64_t now_ms() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
};

// What a piece of code wrote to standard output and to standard error.
struct Captured {
    std::string out, err;
};
template <typename Fn> Captured captured_output(Fn fn) {
    std::fflush(stdout);
    std::fflush(stderr);
    char out_path[] = "/tmp/vtx-capture-XXXXXX", err_path[] = "/tmp/vtx-capture-XXXXXX";
    const int out_fd = mkstemp(out_path), err_fd = mkstemp(err_path);
    const int out = dup(1), err = dup(2);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    fn();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    close(out_fd);
    close(err_fd);
    const auto take = [](const char* path) {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        unlink(path);
        return text;
    };
    return {take(out_path), take(err_path)};
}

struct KitFixture : ::testing::Test {
    fs::path dir, old, raw;
    void SetUp() override {
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("vtx-kit-" + std::to_string(getpid()));
        fs::create_directories(dir);
        fs::current_path(dir);
        raw = dir / "out.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);  // as fast as it renders
        unsetenv("ULTRASND");
        unsetenv("BLASTER");
        exits.clear();
        registerExit = record_exit;
        module = nullptr;
        tsOnPeriodChange(machine::set_timer_period);  // as the program wires the kit
        mod_fixture::write("VTX1.DAT", mod_fixture::build());
    }
    // What program exit does: the registered routines in reverse order.
    void run_exits() {
        if (module != nullptr) ampFreeModule(module);
        module = nullptr;
        for (auto it = exits.rbegin(); it != exits.rend(); ++it)
            (*it)();
        exits.clear();
    }
    void TearDown() override {
        run_exits();
        fs::current_path(old);
        fs::remove_all(dir);
    }
    // Waits (for real) until the output has played this many frames.
    static bool wait_frames(std::uint64_t frames) {
        for (int i = 0; i < 500; ++i) {
            if (soundkit::output_stats().frames >= frames) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The output file as sample values around zero (-32768..32767 whatever the format).
    std::vector<int> played(const soundkit::Format& f) const {
        std::ifstream in(raw, std::ios::binary);
        std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
        std::vector<int> v;
        if (f.bytes == 1) {
            for (unsigned char c : b)
                v.push_back((c - 128) * 256);
        } else {
            for (std::size_t i = 0; i + 1 < b.size(); i += 2)
                v.push_back(static_cast<std::int16_t>(b[i] | b[i + 1] << 8));
        }
        return v;
    }
    // Loudness of consecutive windows of `frames` frames.
    static std::vector<double> rms(const std::vector<int>& v, int channels, int frames) {
        std::vector<double> out;
        const std::size_t n = static_cast<std::size_t>(frames * channels);
        for (std::size_t i = 0; i + n <= v.size(); i += n) {
            double sum = 0;
            for (std::size_t k = i; k < i + n; ++k)
                sum += double(v[k]) * v[k];
            out.push_back(std::sqrt(sum / double(n)));
        }
        return out;
    }
};

TEST_F(KitFixture, DetectionByEnvironment) {
    struct Case {
        const char* ultrasnd;
        const char* blaster;
        int id, sampleSize, stereo;
        int port, irq, dma;
    };
    const Case cases[] = {
        {nullptr, nullptr, 6, 2, 1, 0x220, 5, 1},
        {nullptr, "A220 I5 D1 H5 T6", 6, 2, 1, 0x220, 5, 1},
        {nullptr, "A240 I7 D3 T1", 1, 1, 0, 0x240, 7, 3},
        {nullptr, "T3", 1, 1, 0, 0x220, 5, 1},
        {nullptr, "A220 I5 D1 T2", 2, 1, 1, 0x220, 5, 1},
        {nullptr, "T4", 2, 1, 1, 0x220, 5, 1},
        {nullptr, "a260 i10 d0 t5", 2, 1, 1, 0x260, 10, 0},
        {nullptr, "A220 I5 D1", 6, 2, 1, 0x220, 5, 1},
        {"240,1,1,11,7", "A220 I5 D1 T1", 10, 2, 1, 0x240, 11, 1},
        {"220,3,5,12,5", nullptr, 10, 2, 1, 0x220, 12, 3},
        {"", nullptr, 10, 2, 1, 0x240, 11, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ultrasnd ? c.ultrasnd : "-") + " / " +
                     (c.blaster ? c.blaster : "-"));
        c.ultrasnd ? setenv("ULTRASND", c.ultrasnd, 1) : unsetenv("ULTRASND");
        c.blaster ? setenv("BLASTER", c.blaster, 1) : unsetenv("BLASTER");
        SOUNDCARD card;
        ASSERT_EQ(getSoundHardware(&card), 0);
        EXPECT_EQ(card.ID, c.id);
        EXPECT_EQ(card.sampleSize, c.sampleSize);
        EXPECT_EQ(card.stereo, c.stereo);
        EXPECT_EQ(card.ioPort, c.port);
        EXPECT_EQ(card.dmaIRQ, c.irq);
        EXPECT_EQ(card.dmaChannel, c.dma);
        EXPECT_LE(card.minRate, 21000);
        EXPECT_GE(card.maxRate, 21000);
        EXPECT_FALSE(soundkit::output_open());  // detection only looks
    }
}

// No output that SDL can open: no card, nothing started, registered or printed; the log
// gets one line with SDL's reason.
TEST_F(KitFixture, NoOutputMeansNoCard) {
    for (const char* driver : {"vtx-no-such-driver", "dsp"}) {
        SCOPED_TRACE(driver);
        setenv("SDL_AUDIODRIVER", driver, 1);
        setenv("AUDIODEV", (dir / "no-such-device").c_str(), 1);
        setenv("ULTRASND", "240,1,1,11,7", 1);
        int result = -1;
        const Captured printed = captured_output([&] { result = InitSong(); });
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(exits.empty());
        EXPECT_EQ(printed.out, "");
        EXPECT_EQ(printed.err.rfind("vtx: no music: no audio output: ", 0), 0u) << printed.err;
        EXPECT_GT(printed.err.size(), std::string("vtx: no music: no audio output: ").size() + 27)
            << "SDL's reason: " << printed.err;
        EXPECT_EQ(std::count(printed.err.begin(), printed.err.end(), '\n'), 1) << printed.err;
        EXPECT_TRUE(printed.err.ends_with(" (sound start-up result 1)\n")) << printed.err;
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        EXPECT_EQ(machine::timer_period(), 65536u);
        unsetenv("AUDIODEV");
    }
}

// The drivers SDL would try on its own (a sound server, ALSA, JACK...) say nothing on
// the terminal whether or not they find an output.
TEST_F(KitFixture, DefaultDriversAreQuiet) {
    unsetenv("SDL_AUDIODRIVER");
    SOUNDCARD card;
    const Captured printed = captured_output([&] { getSoundHardware(&card); });
    EXPECT_EQ(printed.out + printed.err, "");
}

TEST_F(KitFixture, OutputFollowsTheCard) {
    struct Case {
        const char* ultrasnd;
        const char* blaster;
        int bytes, channels;
        bool mixer;
    };
    const Case cases[] = {
        {nullptr, "T1", 1, 1, true},
        {nullptr, "T2", 1, 2, true},
        {nullptr, "T6", 2, 2, true},
        {nullptr, nullptr, 2, 2, true},
        {"240,1,1,11,7", nullptr, 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blaster ? c.blaster : c.ultrasnd ? "ULTRASND" : "none");
        c.ultrasnd ? setenv("ULTRASND", c.ultrasnd, 1) : unsetenv("ULTRASND");
        c.blaster ? setenv("BLASTER", c.blaster, 1) : unsetenv("BLASTER");
        testing_host::TestHost host;
        ASSERT_EQ(InitSong(), 0);
        const soundkit::Format f = soundkit::output_format();
        EXPECT_EQ(f.rate, 21000);
        EXPECT_EQ(f.bytes, c.bytes);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(machine::timer_period(), c.mixer ? 11931u : 11813u);
        // The output renders as fast as it can, so all of a second may go out while the
        // fade-in still rises from silence: a second after start-up is what is judged.
        ASSERT_TRUE(wait_frames(soundkit::output_stats().frames + 21000));
        run_exits();
        EXPECT_FALSE(soundkit::output_open());
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        EXPECT_EQ(machine::timer_period(), 65536u);
        const auto loud = rms(played(f), f.channels, 2100);
        ASSERT_GT(loud.size(), 8u);
        EXPECT_GT(*std::max_element(loud.begin(), loud.end()), 1000.0);  // the module, not silence
    }
}

// The fades heard in the output: on the mixer path the music rises from near silence and
// falls away before it stops; on the wavetable path its loudness never changes.
TEST_F(KitFixture, FadesActOnTheMixerOnly) {
    setenv("SDL_DISKAUDIODELAY", "25", 1);  // about real time for buffers of 512 frames
    for (const char* ultrasnd : {static_cast<const char*>(nullptr), "240,1,1,11,7"}) {
        SCOPED_TRACE(ultrasnd ? "wavetable" : "mixer");
        ultrasnd ? setenv("ULTRASND", ultrasnd, 1) : unsetenv("ULTRASND");
        RealClockHost host;
        ASSERT_EQ(InitSong(), 0);
        const std::uint64_t after_up = soundkit::output_stats().frames;
        EXPECT_EQ(mcpGetMasterVolume(), 64);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const std::uint64_t before_down = soundkit::output_stats().frames;
        EXPECT_EQ(EndSong(), 0);
        const std::uint64_t after_down = soundkit::output_stats().frames;
        EXPECT_EQ(mcpGetMasterVolume(), ultrasnd ? 64 : 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const soundkit::Format f = soundkit::output_format();
        run_exits();

        const int window = 1050;  // 50 ms
        const auto loud = rms(played(f), f.channels, window);
        auto at = [&](std::uint64_t frame) {
            return loud.at(std::min<std::size_t>(frame / window, loud.size() - 1));
        };
        const double full = at((after_up + before_down) / 2);
        ASSERT_GT(full, 1000.0);
        const double rising = at(after_up / 6),
                     falling = at(before_down + (after_down - before_down) * 5 / 6);
        if (!ultrasnd) {
            EXPECT_LT(rising, full * 0.5);
            EXPECT_LT(falling, full * 0.5);
            EXPECT_LT(at(after_up / 6), at(after_up * 5 / 6));
        } else {
            EXPECT_GT(rising, full * 0.6);
            EXPECT_GT(falling, full * 0.6);
        }
        EXPECT_LT(loud.back(), 1.0);  // stopped: silence
    }
}

// The master volume as the mixer applies it to each buffer: the steps a fade made since
// the last buffer glide across the next one from the volume it ended at, so no step
// lands at once (a click at each of the fade's 64 steps); a jump larger than a fade
// makes in one buffer is a new setting and holds from the buffer's first frame.
TEST_F(KitFixture, MasterVolumeGlidesAcrossABuffer) {
    SOUNDCARD card{};
    card.minRate = 8000;
    card.maxRate = 44100;
    card.sampleSize = 2;
    ASSERT_EQ(mcpInitSoundDevice(SDI_SB16, &card), 0);
    MCPSTRUCT setup{};
    setup.samplingRate = 21000;
    setup.bufferSize = 2048;
    ASSERT_EQ(mcpInit(&setup), 0);  // the output stays paused: only this test applies it
    const soundkit::Format f = soundkit::output_format();
    constexpr int kFrames = 256;
    constexpr int kLevel = 6400;  // 100 per volume step
    // One buffer of constant samples at the volume `v`; the first and last frame's level.
    const auto apply = [&](int v) {
        mcpSetMasterVolume(v);
        std::vector<std::int16_t> buf(static_cast<std::size_t>(kFrames * f.channels), kLevel);
        soundkit::apply_master_volume(soundkit::card(), reinterpret_cast<std::uint8_t*>(buf.data()),
                                      static_cast<int>(buf.size() * 2), f);
        EXPECT_TRUE(std::is_sorted(buf.begin(), buf.end()) ||
                    std::is_sorted(buf.rbegin(), buf.rend()))
            << "volume " << v << ": the level moves one way";
        return std::pair<int, int>{buf.front(), buf.back()};
    };
    struct Step {
        int volume;
        int first, last;  // levels, within 1%
    };
    const Step steps[] = {
        {57, 6400, 5700},  // seven fade steps down from full glide over the buffer
        {57, 5700, 5700},  // then the volume holds
        {64, 5700, 6400},  // and back up
        {1, 100, 100},     // a jump is a new setting, at once
        {10, 100, 1000},
    };
    for (const Step& s : steps) {
        const auto [first, last] = apply(s.volume);
        EXPECT_NEAR(first, s.first, 64) << "volume " << s.volume;
        EXPECT_NEAR(last, s.last, 64) << "volume " << s.volume;
    }
    mcpClose();
}

TEST_F(KitFixture, BadModules) {
    using mod_fixture::build;
    auto truncated = build();
    truncated.resize(1084 + 512);
    auto sampleShort = build();
    sampleShort.pop_back();
    std::vector<std::uint8_t> random(20000);
    std::uint32_t x = 12345;
    for (auto& b : random)
        b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
    auto otherFormat = build();
    std::memcpy(otherFormat.data() + 1080, "XYZW", 4);
    auto noOrders = build();
    noOrders[950] = 0;
    std::vector<std::uint8_t> s3m(2000, 0);
    std::memcpy(s3m.data() + 0x2C, "SCRM", 4);
    s3m[0x1D] = 16;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int channels;
    };
    const Case cases[] = {
        {"valid", build(), 4},
        {"valid, 6 channels", build({"6CHN", 6}), 6},
        {"valid, 12 channels", build({"12CH", 12}), 12},
        {"valid, with bytes after it",
         [] {
             auto m = build();
             m.resize(m.size() + 100000, 0x55);
             return m;
         }(),
         4},
        {"empty", {}, 0},
        {"header only",
         [] {
             auto m = build();
             m.resize(1084);
             return m;
         }(),
         0},
        {"truncated pattern", truncated, 0},
        {"a byte of sample missing", sampleShort, 0},
        {"random", random, 0},
        {"unknown signature", otherFormat, 0},
        {"song of no positions", noOrders, 0},
        {"another format", s3m, 0},
        {"claims 8 channels, holds 4", build({"8CHN", 4}), 0},
        {"claims more sample than it holds", build({"M.K.", 4, true, 32, 30000}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mod_fixture::write("m.mod", c.bytes);
        MODULE* m = ampLoadMOD("m.mod", 0);
        if (c.channels == 0) {
            EXPECT_EQ(m, nullptr);
        } else {
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->channelCount, c.channels);
        }
        ampFreeModule(m);
    }
    EXPECT_EQ(ampLoadMOD("no-such-file", 0), nullptr);
    EXPECT_EQ(ampLoadMOD(dir.c_str(), 0), nullptr);  // a directory
    // A huge file: only its header is read.
    { std::ofstream(dir / "huge.mod").close(); }
    fs::resize_file(dir / "huge.mod", std::uintmax_t{1} << 32);
    EXPECT_EQ(ampLoadMOD("huge.mod", 0), nullptr);
}

// A module that does not load: result 4 with the output running, silent, until exit, and
// one line in the log that names the file and the reason. A FIFO of that name is refused
// at once rather than waited on.
TEST_F(KitFixture, NoModulePlaysSilence) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string reason;
    };
    const Case cases[] = {
        {"missing", [] {}, "cannot read the module: No such file or directory"},
        {"not a module", [] { mod_fixture::write("VTX1.DAT", std::vector<std::uint8_t>(3000, 7)); },
         "module refused: not a ProTracker module"},
        {"a directory", [] { fs::create_directory("VTX1.DAT"); },
         "cannot read the module: not a regular file (a directory)"},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("VTX1.DAT", 0600), 0); },
         "cannot read the module: not a regular file (a FIFO)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("VTX1.DAT");
        c.make();
        testing_host::TestHost host;
        int result = -1;
        const Captured printed = captured_output([&] { result = InitSong(); });
        EXPECT_EQ(result, 4);
        EXPECT_EQ(module, nullptr);
        EXPECT_EQ(printed.out, "");
        EXPECT_EQ(printed.err,
                  "vtx: no music: VTX1.DAT: " + c.reason + " (sound start-up result 4)\n");
        ASSERT_TRUE(wait_frames(21000));
        EXPECT_EQ(EndSong(), 0);
        const soundkit::Format f = soundkit::output_format();
        run_exits();
        const auto v = played(f);
        EXPECT_GT(v.size(), 21000u);
        EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](int s) { return s == 0; }));
    }
}

// A loaded effect plays on the spare channels beside a (silent) module, once or looping.
TEST_F(KitFixture, EffectsOnTheSpareChannels) {
    setenv("BLASTER", "T1", 1);  // 8-bit mono: one output byte per sample point
    mod_fixture::write("VTX1.DAT", mod_fixture::build({"M.K.", 4, false}));
    std::vector<std::uint8_t> points(1000);
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = (i / 10) % 2 ? 0xC0 : 0x40;
    mod_fixture::write("EFFECT1.RAW", points);
    mod_fixture::write("EFFECT4.RAW", std::vector<std::uint8_t>(60000, 0xC0));
    testing_host::TestHost host;
    ASSERT_EQ(InitSong(), 0);
    SAMPLEINFO once, looped;
    ASSERT_EQ(loadSample(&effects[0], &once), 0);
    ASSERT_EQ(loadSample(&effects[3], &looped), 0);
    EXPECT_EQ(cdiPlaySample(3, &once, 21000, 64), -1);  // the module's own channel
    EXPECT_EQ(cdiPlaySample(6, &once, 21000, 64), -1);  // beyond the two spare ones
    SAMPLEINFO unknown = once;
    unknown.sample = &unknown;
    EXPECT_EQ(cdiPlaySample(4, &unknown, 21000, 64), -1);
    ASSERT_EQ(cdiPlaySample(4, &once, 21000, 64), 0);
    const std::uint64_t start = soundkit::output_stats().frames;
    ASSERT_TRUE(wait_frames(start + 21000));
    const soundkit::Format f = soundkit::output_format();
    run_exits();
    auto v = played(f);
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](int s) { return s != 0; }), 1000);
    EXPECT_EQ(*std::max_element(v.begin(), v.end()), 32 * 256);  // full volume: half scale

    // Looping between 32823 and 50887 at twice the rate: it goes on past its length.
    ASSERT_EQ(InitSong(), 0);
    ASSERT_EQ(loadSample(&effects[3], &looped), 0);
    ASSERT_EQ(cdiPlaySample(5, &looped, 42000, 64), 0);
    ASSERT_TRUE(wait_frames(soundkit::output_stats().frames + 100000));
    cdiStopSample(5);
    run_exits();
    v = played(f);
    EXPECT_GT(std::count_if(v.begin(), v.end(), [](int s) { return s != 0; }), 60000);
}

// EMS is a pool of the size asked for, handed out in whole 16 kB pages; virtual DMA is
// absent; the allocator gives nothing for nothing.
TEST(MemoryServices, PoolAndBlocks) {
    EXPECT_EQ(D_malloc(0), nullptr);
    void* p = D_malloc(75000);
    EXPECT_NE(p, nullptr);
    std::free(p);
    EXPECT_NE(vdsInit(), 0);
    DDS dds{};
    EXPECT_NE(vdsLockDMA(&dds), 0);

    EXPECT_EQ(emsAlloc(100), 0);  // before emsInit
    ASSERT_EQ(emsInit(256, 256), 0);
    EXPECT_NE(emsInit(256, 256), 0);  // held already
    const int a = emsAlloc(65520);    // 4 pages
    const int b = emsAlloc(1);        // 1 page
    ASSERT_GT(a, 0);
    ASSERT_GT(b, a);
    auto* pa = static_cast<unsigned char*>(emsLock(a, 0, 65520));
    auto* pb = static_cast<unsigned char*>(emsLock(b, 0, 1));
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(pb - pa, 65536);
    EXPECT_EQ(emsLock(b, 0, 16385), nullptr);  // past its block
    EXPECT_EQ(emsLock(b + 1, 0, 1), nullptr);  // no such handle
    EXPECT_EQ(emsLock(0, 0, 1), nullptr);
    EXPECT_GT(emsAlloc(11 * 16384), 0);  // the rest of the 16 pages
    EXPECT_EQ(emsAlloc(1), 0);           // full
    EXPECT_EQ(emsAlloc(0), 0);
}

}  // namespace
