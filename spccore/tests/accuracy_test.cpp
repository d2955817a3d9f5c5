// Accuracy against libgme: for every SPC of the shared corpus and every demo
// song of this build, 60 s of our 32 kHz output, scaled as libgme scales its
// DSP output (x 358 >> 8, clamped), must be identical to libgme's, sample for
// sample.
#include <dirent.h>
#include <gme/gme.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "spccore/Emulator.h"

namespace spccore {
namespace {

constexpr int kSeconds = 60;

std::vector<std::string> SpcFilesIn(const std::string& dir) {
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".spc") == 0) files.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> Songs() {
  std::vector<std::string> all = SpcFilesIn("/work/shared/corpus/spc");
  for (const std::string& f : SpcFilesIn(std::string(VELMORA_BINARY_DIR) + "/demos")) all.push_back(f);
  return all;
}

int16_t ScaleLikeLibgme(int16_t s) {
  int v = (s * 358) >> 8;
  return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

class Accuracy : public ::testing::TestWithParam<std::string> {};

TEST_P(Accuracy, MatchesLibgme) {
  const std::string& path = GetParam();
  Music_Emu* gme = nullptr;
  ASSERT_EQ(gme_open_file(path.c_str(), &gme, 32000), nullptr) << "libgme cannot open " << path;
  std::unique_ptr<Music_Emu, void (*)(Music_Emu*)> owner(gme, gme_delete);
  gme_set_autoload_playback_limit(gme, 0);
  gme_ignore_silence(gme, 1);
  ASSERT_EQ(gme_start_track(gme, 0), nullptr);
  // Fade far beyond any render (an hour). Larger values overflow inside
  // libgme and end the track early, on silence or at a random point.
  gme_set_fade(gme, 3600 * 1000);

  auto emu = std::make_unique<Emulator>();
  std::string error;
  ASSERT_TRUE(emu->LoadFile(path, &error)) << error;

  const long long frames = 32000LL * kSeconds;
  std::vector<short> theirs(2 * 4096);
  std::vector<int16_t> ours(2 * 4096);
  long long same = 0, firstDiff = -1;
  for (long long done = 0; done < frames;) {
    int n = static_cast<int>(std::min<long long>(4096, frames - done));
    ASSERT_EQ(gme_play(gme, n * 2, theirs.data()), nullptr);
    emu->Render(ours.data(), n);
    for (int k = 0; k < n * 2; ++k) {
      if (ScaleLikeLibgme(ours[k]) == theirs[k]) {
        ++same;
      } else if (firstDiff < 0) {
        firstDiff = done + k / 2;
      }
    }
    done += n;
  }
  const double percent = 100.0 * static_cast<double>(same) / static_cast<double>(2 * frames);
  RecordProperty("identical_percent", std::to_string(percent));
  EXPECT_EQ(same, 2 * frames) << path << ": " << percent << "% identical, first difference at frame "
                                << firstDiff << " (" << firstDiff / 32000.0 << " s)";
}

std::string NameOf(const ::testing::TestParamInfo<std::string>& info) {
  std::string base = info.param.substr(info.param.find_last_of('/') + 1);
  std::string name;
  for (char c : base.substr(0, base.size() - 4)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Songs, Accuracy, ::testing::ValuesIn(Songs()), NameOf);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Accuracy);

TEST(AccuracySongs, SomeSongIsThere) {
  if (Songs().empty()) GTEST_SKIP() << "no corpus and no demo songs built";
  SUCCEED();
}

}  // namespace
}  // namespace spccore
