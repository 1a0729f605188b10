// The issue's module as two independent players see it.
#include <gtest/gtest.h>
#include <xmp.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// Owns one libxmp context: the destructor releases the module only if it loaded, then frees the
// context. A copied Xmp would free both twice.
struct Xmp {
    xmp_context ctx = xmp_create_context();
    bool loaded = false;
    Xmp() { loaded = xmp_load_module(ctx, const_cast<char*>(VTX_MODULE)) == 0; }
    ~Xmp() {
        if (loaded) xmp_release_module(ctx);
        xmp_free_context(ctx);
    }
    // The returned struct points into the context, so use it only while this Xmp lives.
    xmp_module_info info() {
        xmp_module_info mi;
        xmp_get_module_info(ctx, &mi);
        return mi;
    }
};

// Collects what a command prints. An empty string means popen failed or nothing was printed; the
// exit status is not looked at.
std::string run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe.get()))
        out += buf;
    return out;
}

TEST(IssueModule, LibxmpLoadsFourChannelProTracker) {
    Xmp xmp;
    ASSERT_TRUE(xmp.loaded) << VTX_MODULE;
    xmp_module_info mi = xmp.info();
    EXPECT_EQ(mi.mod->chn, 4);
    EXPECT_NE(std::string(mi.mod->type).find("M.K."), std::string::npos) << mi.mod->type;
    EXPECT_EQ(mi.mod->smp, 31);
    EXPECT_GE(mi.seq_data[0].duration, 90'000);
}

TEST(IssueModule, OpenmptAgreesOnChannelsAndLength) {
    std::string info = run(std::string(OPENMPT123) + " --info '" + VTX_MODULE + "' 2>&1");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Type\.*: *mod .*M\.K\.)"))) << info;
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Channels\.*: *(\d+))"))) << info;
    EXPECT_EQ(std::stoi(m[1]), 4);
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Duration\.*: *(\d+):(\d+(\.\d+)?))")))
        << info;
    // Minutes and seconds become seconds: 2:05.5 gives 2 * 60 + 5.5 = 125.5. libxmp counts
    // milliseconds, hence the division below.
    double openmpt_seconds = std::stoi(m[1]) * 60 + std::stod(m[2]);

    Xmp xmp;
    ASSERT_TRUE(xmp.loaded);
    double xmp_seconds = xmp.info().seq_data[0].duration / 1000.0;
    EXPECT_NEAR(openmpt_seconds, xmp_seconds, 1.0);
    EXPECT_GE(openmpt_seconds, 90.0);
}

// A song that can't be rendered keeps these defaults, and its rms of 0 then fails the loudness
// checks.
struct Levels {
    double peak = 0;      // of full scale
    double rms = 0;       // of full scale, whole song
    double quietest = 1;  // rms of the quietest two-second stretch
};

// Renders one pass of the song with libxmp's defaults, some channels muted.
Levels render(const std::vector<int>& muted = {}) {
    Xmp xmp;
    Levels lv;
    if (!xmp.loaded || xmp_start_player(xmp.ctx, 44100, 0) != 0) return lv;
    for (int ch : muted)
        xmp_channel_mute(xmp.ctx, ch, 1);
    double sum = 0, window = 0;
    std::size_t count = 0, in_window = 0;
    // Two seconds of 44100 frames with two channels make 176400 samples. A stretch cut short by
    // the song's end isn't rated.
    const std::size_t window_size = 2 * 44100 * 2;
    while (xmp_play_frame(xmp.ctx) == 0) {
        xmp_frame_info fi;
        xmp_get_frame_info(xmp.ctx, &fi);
        // Checked before the samples are added, so the repeat of the song stays out of the levels.
        if (fi.loop_count > 0) break;
        auto* pcm = static_cast<const std::int16_t*>(fi.buffer);
        // buffer_size counts bytes, and a 16-bit sample takes two; left and right alternate.
        for (int i = 0; i < fi.buffer_size / 2; ++i) {
            double v = pcm[i] / 32768.0;
            lv.peak = std::max(lv.peak, std::abs(v));
            sum += v * v;
            window += v * v;
            ++count;
            if (++in_window == window_size) {
                lv.quietest = std::min(lv.quietest, std::sqrt(window / in_window));
                window = 0, in_window = 0;
            }
        }
    }
    // The player must end before the Xmp destructor releases the module it plays.
    xmp_end_player(xmp.ctx);
    lv.rms = count ? std::sqrt(sum / count) : 0;
    return lv;
}

// The floor turns silence into -180 dB instead of minus infinity; a level of 0.1 gives -20.
double db(double v) { return 20 * std::log10(std::max(v, 1e-9)); }

TEST(IssueModule, NeitherClipsNorWhispers) {
    Levels lv = render();
    EXPECT_LT(db(lv.peak), -0.5);
    EXPECT_GT(db(lv.rms), -20.0);
    EXPECT_LT(db(lv.rms), -10.0);
    // Quiet passages are fine; a dead stretch means a broken pattern.
    EXPECT_GT(db(lv.quietest), -45.0);
}

TEST(IssueModule, EveryChannelPlays) {
    for (int solo = 0; solo < 4; ++solo) {
        SCOPED_TRACE(solo);
        std::vector<int> muted;
        for (int ch = 0; ch < 4; ++ch)
            if (ch != solo) muted.push_back(ch);
        EXPECT_GT(db(render(muted).rms), -32.0);
    }
}

}  // namespace
