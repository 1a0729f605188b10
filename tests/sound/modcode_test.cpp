// Sound start-up, fades, end of music and the sample loader over a recording kit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "machine/conio.hpp"
#include "recording_kit.hpp"
#include "sound/MODCODE.hpp"
#include "support/program_state.hpp"
#include "support/test_host.hpp"

using namespace testing_host;
using Calls = std::vector<std::string>;

namespace {

// One card as the tests see it: what the kit reports on detection, and the figures start-up must
// derive from it. success_calls() and the checks after InitSong() read their expectations from
// here, so a change of mixing rate or buffer rule means new numbers in the rows below.
struct Card {
    CardID id;
    int sampleSize, stereo;
    const char* driver;
    int maxRate;  // as handed to the driver
    // Doubles with stereo and again with 16-bit samples, but not from the rounded mono figure: 2 *
    // 2672 is 5344, while the stereo card expects 5345.
    std::uint16_t bufsize;
    // Requested together with bufsize in one block: 28704 + 2672 = 31376 for kSB, the size that
    // StartUpFailures spells out.
    std::uint32_t area;
};

const Card kSB{ID_SB, 1, 0, "SDI_SB", 22000, 2672, 28704};
const Card kSBPro{ID_SBPRO, 1, 1, "SDI_SBPro", 22000, 5345, 28704};
const Card kSB16{ID_SB16, 2, 1, "SDI_SB16", 44100, 10690, 41248};
// 12345 is the rate the kit's card() fills in, so seeing it again at the driver proves that
// start-up left it alone for this card.
const Card kDAC{ID_DAC, 1, 0, "SDI_DAC", 12345, 2672, 28704};
// The wavetable path binds no mixer driver and allocates no buffer. success_calls() must return
// before it reads the null driver name, since a std::string cannot be built from one.
const Card kGUS{ID_GUS, 2, 1, nullptr, 0, 0, 0};

// The whole start-up of a card that works, call by call.
Calls success_calls(const Card& c) {
    // Detection ends at the first card found, so the other three detectors are absent from this
    // list. It also has no D_malloc and no mcp call.
    if (c.id == ID_GUS)
        return {"detectGUS",
                "tsInit",
                "gusInit extra 1 0",
                "gushmInit",
                "cdiInit",
                "cdiRegister gus 0 31",
                "tsAddRoutine gusInterrupt 11813",
                "ampInit 0",
                "tsAddRoutine ampInterrupt 11931",
                "gusStartVoice",
                "ampLoadMOD VTX1.DAT 0",
                "cdiSetupChannels 0 6 none",
                "ampPlayModule 1 1"};
    // The lists are compared whole, so order matters as much as content. No vdsLockDMA appears
    // here, which for cards other than the DAC is right only while vdsInit refuses;
    // PhysicalAddress, where it succeeds, counts single lines instead of using this list.
    Calls calls{"detectGUS",
                "detectPAS",
                "detectAria",
                "detectSB",
                "tsInit",
                "vdsInit",
                std::string("mcpInitSoundDevice ") + c.driver + " " + std::to_string(c.maxRate),
                "D_malloc 75000",
                "D_malloc " + std::to_string(c.area + c.bufsize),
                "mcpInit",
                "cdiInit",
                "cdiRegister mcp 0 31",
                "ampInit 0",
                "tsAddRoutine ampInterrupt 11931"};
    // The divisor is the one the kit hands back from tsGetTimerRate: its fastest value starts at
    // 65536 and drops to 11931 when ampInterrupt is added, so these two calls must follow that
    // line.
    if (c.id == ID_DAC) calls.insert(calls.end(), {"tsGetTimerRate", "setDACTimer 11931"});
    // A volume table goes to the channels for 16-bit cards only; the kit logs a null table as
    // "none".
    calls.insert(calls.end(),
                 {"mcpStartVoice", "ampLoadMOD VTX1.DAT 0",
                  std::string("cdiSetupChannels 0 6 ") + (c.sampleSize == 2 ? "table" : "none"),
                  "ampPlayModule 1 1"});
    return calls;
}

// The calls up to and including the first that starts with `last`.
Calls up_to(const Calls& calls, const std::string& last) {
    // The trailing space keeps a name from matching a longer one. Without it "mcpInit" would stop
    // at "mcpInitSoundDevice SDI_SBPro 22000", three calls too early for the refused mixer. The
    // plain comparison covers calls logged without arguments.
    auto it = std::find_if(calls.begin(), calls.end(), [&](const std::string& s) {
        return s == last || s.rfind(last + " ", 0) == 0;
    });
    // A name that is not found gives the whole list, and the test also avoids stepping past end().
    return Calls(calls.begin(), it == calls.end() ? it : it + 1);
}

// Base of the sound tests. Each test, or each case in its loop, builds a Setup, calls start(),
// runs the program code and then reads what the kit recorded.
struct SoundFixture : ::testing::Test {
    TestHost host;
    // The kit copies the Setup, so it has to be complete before this call. Program globals that a
    // case needs, such as emsON, are set afterwards, because this call resets the sound state.
    void start(recording_kit::Setup s) {
        recording_kit::reset(s);
        testing_host::reset_sound_state();
    }
    // Leaves every other field of the Setup at its default, so a case changes only what it is
    // about.
    recording_kit::Setup with_card(const Card& c) {
        recording_kit::Setup s;
        s.card = recording_kit::card(c.id, c.sampleSize, c.stereo);
        return s;
    }
};

// Runs the good path for all five cards and checks the calls, the exit routines and the values
// handed to the mixer.
TEST_F(SoundFixture, StartUpOfEachCard) {
    for (const Card& c : {kSB, kSBPro, kSB16, kDAC, kGUS}) {
        SCOPED_TRACE(c.id);
        start(with_card(c));
        // Cursor rows are compared with the row before the call, because the loop does not clear
        // the screen between cards.
        const int row = machine::state().cursor_y;
        testing::internal::CaptureStderr();
        EXPECT_EQ(InitSong(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing to log
        const auto& r = recording_kit::record();
        EXPECT_EQ(r.calls, success_calls(c));
        // Exit routines are listed in the order they were registered. The kit only notes them and
        // does not run them, so no close call turns up in r.calls.
        EXPECT_EQ(r.exits, (c.id == ID_GUS ? Calls{"tsClose", "gusClose", "ampClose"}
                                           : Calls{"tsClose", "mcpClose", "ampClose"}));
        EXPECT_EQ(module, recording_kit::loaded());
        // An empty line on the mixer path only.
        EXPECT_EQ(machine::state().cursor_y, row + (c.id == ID_GUS ? 0 : 1));
        // The remaining checks concern the mixing buffer, which this card does not have.
        if (c.id == ID_GUS) {
            EXPECT_TRUE(r.mallocs.empty());
            continue;
        }
        EXPECT_EQ(bufsize, c.bufsize);
        EXPECT_EQ(r.bound.maxRate, c.maxRate);
        EXPECT_EQ(rate, 21000u);
        const auto addr = reinterpret_cast<std::uintptr_t>(temp);
        // Block 0 is the 75000-byte request, block 1 the mixing area.
        EXPECT_EQ(temp, r.blocks.at(1));
        // The buffer starts at the next 16-byte boundary strictly above temp. An address of
        // 0x12345 gives paragraph 0x1235, and so does 0x12340: an aligned block still gives up its
        // first 16 bytes.
        EXPECT_EQ(tempSeg, static_cast<std::uint32_t>((addr + 16) / 16));
        EXPECT_EQ(r.mcp.samplingRate, 21000);
        EXPECT_EQ(r.mcp.options, 1);
        EXPECT_EQ(r.mcp.bufferSize, c.bufsize);
        // The mixer's segment field holds 16 bits, so only the low half of the wider tempSeg can
        // be compared.
        EXPECT_EQ(r.mcp.bufferSeg, static_cast<std::uint16_t>(tempSeg));
        EXPECT_EQ(r.mcp.bufferPhysical, tempSeg * 16);
        EXPECT_EQ(r.mcp.reqSize, 0);
        // The kit copies 32 entries whenever a table is passed. Five of them are checked, both
        // ends included, so an error in the slope or the last entry shows.
        if (c.sampleSize == 2) {
            ASSERT_EQ(r.table.size(), 32u);
            EXPECT_EQ(r.table[0], 4);
            EXPECT_EQ(r.table[1], 9);
            EXPECT_EQ(r.table[7], 37);
            EXPECT_EQ(r.table[30], 145);
            EXPECT_EQ(r.table[31], 150);
        } else {
            EXPECT_TRUE(r.table.empty());
        }
    }
}

// Where start-up stops at each failure, what it reports and what it leaves for exit.
TEST_F(SoundFixture, StartUpFailures) {
    // One way for start-up to fail. The expected calls are not written out: they are the card's
    // good list, cut after `last`.
    struct Case {
        const char* what;
        Card card;
        recording_kit::Setup setup;
        int result;
        const char* last;  // the last call made
        Calls exits;
        const char* why;  // in the log: the kit's reason, or what the result means
    };
    // A default Setup holds no card, so all four detectors refuse.
    recording_kit::Setup noCard;
    // Takes the Setup by value and returns the changed copy, which lets a table row alter one
    // field in place.
    auto tweak = [](recording_kit::Setup s, auto fn) {
        fn(s);
        return s;
    };
    // The exits show how far start-up came, since a close routine is registered only once its part
    // has started: a refused mixer leaves just tsClose, a refused player adds mcpClose or
    // gusClose. With failMallocFrom = 1 the 75000-byte request fails too, yet the last call is
    // still the second D_malloc, so the first failure alone does not end start-up.
    const Case cases[] = {
        {"no card", kSB16, noCard, 1, "detectSB", {}, "no card at detectSB"},
        {"no mixing block",
         kSB,
         tweak(with_card(kSB), [](auto& s) { s.failMallocFrom = 2; }),
         2,
         "D_malloc 31376",
         {"tsClose"},
         "no memory for the mixing block"},
        {"no mixing block, 16-bit",
         kSB16,
         tweak(with_card(kSB16), [](auto& s) { s.failMallocFrom = 1; }),
         2,
         "D_malloc 51938",
         {"tsClose"},
         "no memory for the mixing block"},
        {"mixer refused",
         kSBPro,
         tweak(with_card(kSBPro), [](auto& s) { s.mcpInit = -1; }),
         3,
         "mcpInit",
         {"tsClose"},
         "the mixer or the player failed to start"},
        {"player refused",
         kSB16,
         tweak(with_card(kSB16), [](auto& s) { s.ampInit = -1; }),
         3,
         "ampInit",
         {"tsClose", "mcpClose"},
         "the mixer or the player failed to start"},
        {"player refused, wavetable",
         kGUS,
         tweak(with_card(kGUS), [](auto& s) { s.ampInit = -1; }),
         3,
         "ampInit",
         {"tsClose", "gusClose"},
         "the mixer or the player failed to start"},
        {"no module",
         kSB,
         tweak(with_card(kSB), [](auto& s) { s.loadModule = 0; }),
         4,
         "ampLoadMOD",
         {"tsClose", "mcpClose", "ampClose"},
         "VTX1.DAT: refused"},
        {"no module, DAC",
         kDAC,
         tweak(with_card(kDAC), [](auto& s) { s.loadModule = 0; }),
         4,
         "ampLoadMOD",
         {"tsClose", "mcpClose", "ampClose"},
         "VTX1.DAT: refused"},
        {"no module, wavetable",
         kGUS,
         tweak(with_card(kGUS), [](auto& s) { s.loadModule = 0; }),
         4,
         "ampLoadMOD",
         {"tsClose", "gusClose", "ampClose"},
         "VTX1.DAT: refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.setup);
        const int row = machine::state().cursor_y;
        host.clear_sleeps();
        testing::internal::CaptureStderr();
        EXPECT_EQ(InitSong(), c.result);
        // Never shown, but one line in the log says why.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("vtx: no music: ") + c.why +
                                                              " (sound start-up result " +
                                                              std::to_string(c.result) + ")\n");
        const auto& r = recording_kit::record();
        // With no card, the four detections are the whole list; the other results stop somewhere
        // along the good list of their card.
        Calls expected = c.result == 1 ? Calls{"detectGUS", "detectPAS", "detectAria", "detectSB"}
                                       : up_to(success_calls(c.card), c.last);
        EXPECT_EQ(r.calls, expected);
        EXPECT_EQ(r.exits, c.exits);
        EXPECT_TRUE(r.volumes.empty());  // no fade-in
        EXPECT_TRUE(host.sleeps().empty());
        // Only this result is checked for the cursor, because the mixer path may already have
        // printed its empty line when a later step fails.
        if (c.result == 1) {
            EXPECT_EQ(machine::state().cursor_y, row);  // nothing printed
        }
        if (c.result == 4) {
            EXPECT_EQ(module, nullptr);
        }
    }
}

// The physical address comes from the virtual DMA lock when there is one, but never for
// a DAC card; a refused lock falls back to the paragraph's own address.
TEST_F(SoundFixture, PhysicalAddress) {
    // `locked` says whether the lock must be requested at all, `fromLock` whether its address must
    // be used. They differ in the second row, where the request is made and refused.
    struct Case {
        Card card;
        int vdsInit, vdsLock;
        bool locked, fromLock;
    };
    const Case cases[] = {
        {kSB16, 0, 0, true, true},
        {kSB16, 0, -1, true, false},
        {kSB16, -1, 0, false, false},
        {kDAC, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        auto s = with_card(c.card);
        s.vdsInit = c.vdsInit;
        s.vdsLock = c.vdsLock;
        start(s);
        EXPECT_EQ(InitSong(), 0);
        const auto& r = recording_kit::record();
        // Holds for the DAC too: the service is found and noted there, although no lock is
        // requested.
        EXPECT_EQ(vdsOK, c.vdsInit == 0 ? 1 : 0);
        // The exact line is matched, so the lock must cover bufsize bytes from offset 0 and be
        // requested once.
        const bool locked = std::count(r.calls.begin(), r.calls.end(),
                                       "vdsLockDMA " + std::to_string(c.card.bufsize) + " 0") == 1;
        EXPECT_EQ(locked, c.locked);
        if (c.locked) {
            EXPECT_EQ(dds.segment, static_cast<std::uint16_t>(tempSeg));
        }
        // The kit fills in vdsAddress only when the lock succeeds. In the other cases the address
        // must be the paragraph times 16.
        EXPECT_EQ(r.mcp.bufferPhysical, c.fromLock ? s.vdsAddress : tempSeg * 16);
    }
}

// Only the value 1 in emsON asks for EMS; the last row shows that 2 is treated like 0.
TEST_F(SoundFixture, EmsAskedOnlyWhenWanted) {
    struct Case {
        int on, init, ok;
        bool line;
    };
    const Case cases[] = {{0, 0, 0, false}, {1, 0, 1, true}, {1, -1, 0, false}, {2, 0, 0, false}};
    for (const Case& c : cases) {
        auto s = with_card(kGUS);  // no empty line of its own
        s.emsInit = c.init;
        start(s);
        emsON = c.on;
        // A leftover value that no case expects. It proves that InitSong() writes emsOK itself,
        // even when EMS is not asked for.
        emsOK = 7;
        const int row = machine::state().cursor_y;
        EXPECT_EQ(InitSong(), 0);
        const auto& calls = recording_kit::record().calls;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "emsInit 256 256"), c.on == 1 ? 1 : 0);
        EXPECT_EQ(emsOK, c.ok);
        EXPECT_EQ(machine::state().cursor_y, row + (c.line ? 1 : 0));
        if (c.line) {
            // The text is 25 characters long; whatever follows it on the row is ignored.
            EXPECT_EQ(row_text(row).substr(0, 25), "Using 256kB of EMS memory");
        }
    }
}

TEST_F(SoundFixture, FadeInAfterStartUp) {
    start(with_card(kSB16));
    // Dropped here so that only the waits of InitSong() are counted below.
    host.clear_sleeps();
    EXPECT_EQ(InitSong(), 0);
    std::vector<int> up(64);
    std::iota(up.begin(), up.end(), 1);
    EXPECT_EQ(recording_kit::record().volumes, up);
    // While the timer runs at 11931 counts a 100 ms wait lasts 18 ms.
    EXPECT_EQ(host.sleeps(), std::vector<std::uint32_t>(64, 18));
}

// The end of music after every way start-up can end: a fade-out of 64 steps that never
// reaches 0 while the module plays (its waits short, the timer service running fast),
// none at all when no music started; then stop and free.
TEST_F(SoundFixture, EndSongAfterEveryStartUp) {
    struct Case {
        const char* what;
        recording_kit::Setup setup;
        int result;
        bool module;
    };
    auto tweak = [](recording_kit::Setup s, auto fn) {
        fn(s);
        return s;
    };
    // Here the refusals return 1, while StartUpFailures uses -1: any nonzero result of the mixer
    // or the player must count as a failure.
    const Case cases[] = {
        {"playing", with_card(kSB), 0, true},
        {"playing, wavetable", with_card(kGUS), 0, true},
        {"no card", recording_kit::Setup{}, 1, false},
        {"no block", tweak(with_card(kSB16), [](auto& s) { s.failMallocFrom = 2; }), 2, false},
        {"mixer refused", tweak(with_card(kSB16), [](auto& s) { s.mcpInit = 1; }), 3, false},
        {"player refused", tweak(with_card(kSB16), [](auto& s) { s.ampInit = 1; }), 3, false},
        {"player refused, wavetable", tweak(with_card(kGUS), [](auto& s) { s.ampInit = 1; }), 3,
         false},
        {"no module", tweak(with_card(kSB16), [](auto& s) { s.loadModule = 0; }), 4, false},
    };
    std::vector<int> down(64);
    // Filling from the back gives 64, 63, ... 1, so the expected fade ends at 1 and not at 0.
    std::iota(down.rbegin(), down.rend(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.setup);
        ASSERT_EQ(InitSong(), c.result);
        auto& r = recording_kit::record();
        // Start-up has already recorded its own fade-in, calls and waits. They are cleared so that
        // the checks see EndSong() alone; the exits are kept and compared instead.
        r.volumes.clear();
        r.calls.clear();
        host.clear_sleeps();
        const auto exits = r.exits;
        EXPECT_EQ(EndSong(), 0);
        EXPECT_EQ(r.volumes, c.module ? down : std::vector<int>{});
        // A 100 ms wait shrinks by 11931 / 65536 to 18.2 ms, so 18. The wavetable card's faster
        // 11813 gives 18.02, the same whole number.
        EXPECT_EQ(host.sleeps(), std::vector<std::uint32_t>(c.module ? 64 : 0, 18));
        // Both calls are made even when no music started. ampFreeModule then receives a null
        // module, which the next check confirms.
        EXPECT_EQ(r.calls, (Calls{"ampStopModule", "ampFreeModule"}));
        EXPECT_EQ(r.freed, c.module ? recording_kit::loaded() : nullptr);
        EXPECT_EQ(r.exits, exits);  // registers nothing
    }
}

TEST_F(SoundFixture, CardNamesByID) {
    // The position in the table counts, not just the ID: the last four names share ID 7, so an ID
    // alone does not identify a name.
    const std::pair<const char*, int> expected[] = {
        {"Sound Blaster", 1},
        {"Sound Blaster Pro", 2},
        {"Sound Blaster 16", 6},
        {"Pro Audio Spectrum", 3},
        {"Pro Audio Spectrum+", 4},
        {"Pro Audio Spectrum 16", 5},
        {"Aria sound card", 8},
        {"Windows Sound System (or compatible)", 9},
        {"Gravis Ultrasound", 10},
        {"DAC on LPT", 7},
        {"Stereo DACs on LPT1 and LPT2", 7},
        {"Stereo-on-1 DAC on LPT", 7},
        {"PC speaker", 7},
    };
    for (int i = 0; i < 13; ++i) {
        EXPECT_STREQ(soundcards[i].name, expected[i].first);
        EXPECT_EQ(soundcards[i].ID, expected[i].second);
    }
    // The entry after the 13 cards ends the table with a null name.
    EXPECT_EQ(soundcards[13].name, nullptr);
    EXPECT_EQ(soundcards[13].ID, 0);
}

TEST_F(SoundFixture, DetectionClearsTheRecordAndStopsAtTheFirstCard) {
    start(with_card(kGUS));
    SOUNDCARD c;
    // Garbage in every byte, so that a field the detection forgets to set cannot pass for zero.
    std::memset(&c, 0xAB, sizeof c);
    EXPECT_EQ(getSoundHardware(&c), 0);
    EXPECT_EQ(recording_kit::record().calls, Calls{"detectGUS"});
    EXPECT_EQ(c.ID, ID_GUS);

    start(recording_kit::Setup{});
    std::memset(&c, 0xAB, sizeof c);
    EXPECT_EQ(getSoundHardware(&c), -1);
    EXPECT_EQ(recording_kit::record().calls,
              (Calls{"detectGUS", "detectPAS", "detectAria", "detectSB"}));
    const SOUNDCARD zero{};
    // The kit's detectors leave the record untouched when they refuse, so the zeros can only come
    // from getSoundHardware() itself.
    EXPECT_EQ(std::memcmp(&c, &zero, sizeof c), 0);
}

// ---- the sample loader ----

int open_files() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// Gives each test an empty working directory, because loadSample() opens the effects by the bare
// names in their table. The process ID keeps test programs running side by side apart.
struct SampleFixture : SoundFixture {
    std::filesystem::path dir, old;
    void SetUp() override {
        old = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() / ("vtx-samples-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        // The old directory is restored first, so that the process is no longer inside the one
        // being removed.
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    static std::vector<std::uint8_t> write(const char* name, std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        // i * 7 alone would repeat every 256 bytes. Adding i / 256 shifts each block by one (byte
        // 0 is 0, byte 256 is 1), so data loaded from the wrong block is noticed.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before anything reads it.
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), size);
        return bytes;
    }
};

TEST_F(SampleFixture, LoadSample) {
    struct Case {
        const char* what;
        int row;         // of `effects`
        long fileSize;   // -1: no file, -2: a FIFO
        int failMalloc;  // D_malloc gives none
        int result;
        std::uint32_t length;
        std::uint32_t loopstart, loopend;
    };
    // Files are cut at 65520 bytes, 16 short of 64 kB: 65520 passes whole, 70000 loses its tail.
    // Only row 3 of the effects has loop points. A missing, empty or special file and a refused
    // allocation all end in -1.
    const Case cases[] = {
        {"missing file", 0, -1, 0, -1, 0, 0, 0},
        {"a FIFO, never waited on", 1, -2, 0, -1, 0, 0, 0},
        {"empty file", 1, 0, 0, -1, 0, 0, 0},
        {"short sample", 2, 1000, 0, 0, 1000, 0, 0},
        {"exactly the cap", 4, 65520, 0, 0, 65520, 0, 0},
        {"longer than the cap", 0, 70000, 0, 0, 65520, 0, 0},
        {"looped effect", 3, 60000, 0, 0, 60000, 32823, 50887},
        {"no memory", 3, 60000, 1, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = with_card(kSB16);
        s.failMallocFrom = c.failMalloc;
        start(s);
        // Cases share rows, so the file of an earlier one may still be there. The FIFO of row 1
        // would otherwise make the next case's write wait for a reader.
        std::filesystem::remove(effects[c.row].name);
        std::vector<std::uint8_t> bytes;
        if (c.fileSize >= 0)
            bytes = write(effects[c.row].name, static_cast<std::size_t>(c.fileSize));
        if (c.fileSize == -2) {
            // Nothing ever writes to this FIFO, so an ordinary blocking open for reading would
            // hang the test.
            ASSERT_EQ(mkfifo(effects[c.row].name, 0600), 0);
        }
        SAMPLEINFO info;
        std::memset(&info, 0x5A, sizeof info);
        const int files = open_files();
        EXPECT_EQ(loadSample(&effects[c.row], &info), c.result);
        EXPECT_EQ(open_files(), files);  // closed on every path
        const auto& r = recording_kit::record();
        if (c.result != 0) {
            const SAMPLEINFO zero{};
            // A failed load must leave the record zeroed, not half filled, and must download
            // nothing.
            EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
            EXPECT_EQ(r.downloadLength, 0u);
            continue;
        }
        EXPECT_EQ(info.length, c.length);
        EXPECT_EQ(info.loopstart, c.loopstart);
        EXPECT_EQ(info.loopend, c.loopend);
        EXPECT_EQ(info.mode, 0);
        EXPECT_EQ(info.sampleID, 0);
        // One block of the capped length, not of the file's size: 65520 for the 70000-byte file.
        EXPECT_EQ(r.mallocs, std::vector<std::uint32_t>{c.length});
        EXPECT_EQ(info.sample, r.blocks.at(0));
        EXPECT_EQ(r.downloadSample, info.sample);
        EXPECT_EQ(r.downloadTag, info.sample);  // its own address is its tag
        EXPECT_EQ(r.downloadLength, c.length);
        // Compares as many bytes as were downloaded, which allows the file to be longer; the size
        // check after it rules out a short download.
        EXPECT_TRUE(std::equal(r.downloaded.begin(), r.downloaded.end(), bytes.begin()));
        EXPECT_EQ(r.downloaded.size(), c.length);
    }
}

// With EMS held the sample goes to an EMS block and is known by its handle.
TEST_F(SampleFixture, EmsVariant) {
    struct Case {
        int handle;
        bool ems;
    };
    // Handle 0 means that EMS gave no block, and the loader must then fall back to ordinary
    // memory. Both cases ask emsAlloc first.
    for (const Case& c : {Case{3, true}, Case{0, false}}) {
        auto s = with_card(kSB16);
        s.emsHandle = c.handle;
        start(s);
        emsOK = 1;
        const auto bytes = write("EFFECT4.RAW", 40000);
        SAMPLEINFO info;
        EXPECT_EQ(loadSample(&effects[3], &info), 0);
        const auto& r = recording_kit::record();
        EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "emsAlloc 40000"), 1);
        if (c.ems) {
            EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "emsLock 3 0 40000"), 1);
            EXPECT_TRUE(r.mallocs.empty());
            EXPECT_EQ(info.sampleID, 3);
            // The handle itself is stored as the pointer value, so info.sample is a tag here and
            // must not be read through.
            EXPECT_EQ(info.sample, reinterpret_cast<void*>(std::uintptr_t{3}));
            EXPECT_EQ(r.downloadTag, info.sample);
            EXPECT_NE(r.downloadSample, info.sample);  // the data lie in the mapped block
        } else {
            EXPECT_EQ(r.mallocs, std::vector<std::uint32_t>{40000});
            EXPECT_EQ(info.sampleID, 0);
            EXPECT_EQ(r.downloadTag, info.sample);
        }
        EXPECT_TRUE(std::equal(r.downloaded.begin(), r.downloaded.end(), bytes.begin()));
        // The flag is a program global; clearing it keeps it from reaching the next case or test.
        emsOK = 0;
    }
}

}  // namespace
