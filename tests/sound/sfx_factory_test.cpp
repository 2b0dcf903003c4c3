/*
 * Checks the tone generator byte for byte and the cue factory's file handling. The ToneSynthesis
 * tests call tone_wave_bytes, wav_header and tone_sample_count directly and compare the bytes with
 * fixed sizes and samples. The CueFolder tests point the global SFX_FOLDER at a fresh temporary
 * folder, then run SFXFactory::generate_all against empty, pre-filled, blocked, unwritable and
 * size-limited folders. They check that every cue table file appears with the generated bytes,
 * that existing files are never rewritten, and that one failure skips only its own file.
 */
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif
#include <csignal>

#include "app/folders.h"
#include "sound/cue_player.h"
#include "sound/sfx_factory.h"
#include "sound/tone_synthesis.h"
#include "support/app_fixture.h"

namespace trivora::testing {
namespace {

// Index counts 16-bit little-endian samples after the 44-byte header, so sample 3 is read from
// bytes 50 and 51.
qint16 sample_at(const QByteArray& wav, qint64 index) {
  return qFromLittleEndian<qint16>(wav.constData() + 44 + index * 2);
}

// Reads an unsigned 32-bit little-endian field at a byte offset into the header.
quint32 u32_at(const QByteArray& wav, int offset) { return qFromLittleEndian<quint32>(wav.constData() + offset); }

// Points SFX_FOLDER at a fresh folder for one test.
class CueFolder : public ::testing::Test {
 protected:
  // SFX_FOLDER is global, so it is saved here and restored in TearDown. The nested path does not
  // exist yet, which means generate_all must create both folder levels itself.
  void SetUp() override {
    saved_ = SFX_FOLDER;
    SFX_FOLDER = dir_.filePath(QStringLiteral("nested/sound_effect"));
  }
  void TearDown() override { SFX_FOLDER = saved_; }
  QString cue(const QString& name) const { return SFX_FOLDER + "/" + name; }

  QTemporaryDir dir_;
  QString saved_;
};

// 1808 bytes minus the 44-byte header leaves 1764 bytes, which is 882 samples numbered 0 to 881.
TEST(ToneSynthesis, TickIsByteExact) {
  const QByteArray tick = tone_wave_bytes({{1000, 0.02}});
  ASSERT_EQ(tick.size(), 1808);
  EXPECT_EQ(tick.left(44).toHex(' '),
            "52 49 46 46 08 07 00 00 57 41 56 45 66 6d 74 20 10 00 00 00 01 00 01 00 "
            "44 ac 00 00 88 58 01 00 02 00 10 00 64 61 74 61 e4 06 00 00");
  const QList<qint16> first = {0, 4652, 9211, 13582, 17679, 21417, 24721, 27525, 29770, 31412, 32418, 32766};
  for (int i = 0; i < first.size(); ++i) EXPECT_EQ(sample_at(tick, i), first[i]) << "sample " << i;
  const QList<qint16> last = {-17679, -13582, -9211, -4652};
  // Samples 878 to 881 are the last four of the 882.
  for (int i = 0; i < last.size(); ++i) EXPECT_EQ(sample_at(tick, 878 + i), last[i]) << "sample " << 878 + i;
}

TEST(ToneSynthesis, FirstToneOfQuestionMatchesReference) {
  const QByteArray question = tone_wave_bytes({{440, 0.1}, {554, 0.1}, {659, 0.3}});
  const QList<qint16> expected = {0, 2052, 4097, 6126, 8130, 10103, 12036, 13921};
  for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(sample_at(question, i), expected[i]);
}

// Offset 4 holds the RIFF size, which is the whole file minus 8. Offset 40 holds the data size,
// which is the file minus its 44-byte header.
TEST(ToneSynthesis, EveryFileHasTheTableSizeAndEveryToneStartsAtZero) {
  const QMap<QString, int> file_bytes = {{"question.wav", 44144}, {"clue.wav", 22094}, {"no_clue.wav", 35324},
                                         {"reveal.wav", 48554},   {"tick.wav", 1808},  {"win.wav", 123524},
                                         {"start.wav", 52964}};
  ASSERT_EQ(tone_table().size(), file_bytes.size());
  for (const ToneFile& row : tone_table()) {
    SCOPED_TRACE(row.file.toStdString());
    const QByteArray wav = tone_wave_bytes(row.tones);
    EXPECT_EQ(wav.size(), file_bytes.value(row.file));
    EXPECT_EQ(u32_at(wav, 4), static_cast<quint32>(wav.size() - 8));
    EXPECT_EQ(u32_at(wav, 40), static_cast<quint32>(wav.size() - 44));
    // Apart from the RIFF size field, the first 36 bytes equal an empty file's header, so every
    // cue shares one format.
    EXPECT_EQ(wav.left(36), wav_header(0).left(36).replace(4, 4, wav.mid(4, 4)));
    qint64 start = 0;
    for (const Tone& tone : row.tones) {
      EXPECT_EQ(sample_at(wav, start), 0) << "tone at sample " << start;
      EXPECT_NE(sample_at(wav, start + 1), 0);
      // Each tone's first sample follows directly after the previous tone's samples.
      start += tone_sample_count(tone.duration);
    }
  }
}

TEST(ToneSynthesis, DurationsThatAreNotPositiveGiveNoSamples) {
  // A duration too short for one whole sample counts as zero, and so does NaN.
  for (double duration : {0.0, -1.0, 1e-6, std::nan("")}) EXPECT_EQ(tone_sample_count(duration), 0);
  // A tone with a negative duration adds nothing, so the file is the same as one without that
  // tone.
  EXPECT_EQ(tone_wave_bytes({{440, -0.5}, {1000, 0.02}}), tone_wave_bytes({{1000, 0.02}}));
}

TEST_F(CueFolder, GeneratesTheSevenCuesAndNeverTheMusic) {
  SFXFactory::generate_all();
  // The listing is sorted by name, so the expected list is sorted to match.
  QStringList made = QDir(SFX_FOLDER).entryList(QDir::Files, QDir::Name);
  QStringList expected;
  for (const ToneFile& row : tone_table()) expected << row.file;
  expected.sort();
  EXPECT_EQ(made, expected);
  EXPECT_FALSE(QFileInfo::exists(cue(INTERMISSION_MUSIC_FILE)));
  for (const ToneFile& row : tone_table()) EXPECT_EQ(read_file(cue(row.file)), tone_wave_bytes(row.tones));
}

// Both the content and the modification time must be unchanged. This proves the files were not
// rewritten with the same bytes.
TEST_F(CueFolder, ExistingFilesAreLeftAloneEvenEmptyOnes) {
  SFXFactory::generate_all();
  write_file(cue("tick.wav"), "");
  write_file(cue("win.wav"), "hand-placed");
  QMap<QString, QPair<QByteArray, QDateTime>> before;
  for (const ToneFile& row : tone_table())
    before[row.file] = {read_file(cue(row.file)), QFileInfo(cue(row.file)).lastModified()};

  SFXFactory::generate_all();
  for (const ToneFile& row : tone_table()) {
    EXPECT_EQ(read_file(cue(row.file)), before[row.file].first) << row.file.toStdString();
    EXPECT_EQ(QFileInfo(cue(row.file)).lastModified(), before[row.file].second) << row.file.toStdString();
  }
}

// Generation is deterministic, so a missing cue is rebuilt to exactly its earlier bytes.
TEST_F(CueFolder, ADeletedCueComesBackIdentical) {
  SFXFactory::generate_all();
  const QByteArray first = read_file(cue("reveal.wav"));
  ASSERT_TRUE(QFile::remove(cue("reveal.wav")));
  SFXFactory::generate_all();
  EXPECT_EQ(read_file(cue("reveal.wav")), first);
}

TEST_F(CueFolder, AnUnwritablePathSkipsOnlyThatFile) {
  // Something that is not a file holds the name: it is left, the rest made.
  QDir().mkpath(cue("clue.wav"));
#ifndef Q_OS_WIN  // a dangling symbolic link; QFile::link makes a shortcut on Windows
  // The link's target must stay absent afterwards, so generate_all must not write through the
  // link.
  QFile::link(cue("missing-target"), cue("start.wav"));
#endif
  SFXFactory::generate_all();
  EXPECT_TRUE(QFileInfo(cue("clue.wav")).isDir());
#ifndef Q_OS_WIN
  EXPECT_TRUE(QFileInfo(cue("start.wav")).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(cue("missing-target")));
#endif
  // The five names that were not blocked are still created as plain files.
  for (const QString name : {"question.wav", "no_clue.wav", "reveal.wav", "tick.wav", "win.wav"})
    EXPECT_TRUE(QFileInfo(cue(name)).isFile()) << name.toStdString();
}

TEST_F(CueFolder, AFolderThatCannotBeMadeIsQuiet) {
  // A plain file where a parent folder belongs makes the folder impossible to create. The test
  // only asks that generate_all returns and leaves that file alone.
  write_file(dir_.filePath("blocker"), "a file where the folder should go");
  SFX_FOLDER = dir_.filePath("blocker/sound_effect");
  SFXFactory::generate_all();
  EXPECT_TRUE(QFileInfo(dir_.filePath("blocker")).isFile());
}

// A write that fails part-way (a full disk) must not leave a broken cue at
// the path, or the cue would stay broken on every later start-up. The
// file size limit that makes it is POSIX's.
#ifndef Q_OS_WIN
TEST_F(CueFolder, AFailedWriteLeavesNothingAndTheRestIsStillMade) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 30000;  // tick.wav and clue.wav fit, the others do not
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  SFXFactory::generate_all();
  // The limit and the handler are restored before any assertion, so a failing check cannot leave
  // them in place.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  // Hidden files are listed too, so a leftover partial or temporary file would also show up.
  EXPECT_EQ(QDir(SFX_FOLDER).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{"clue.wav", "tick.wav"}));
  EXPECT_EQ(read_file(cue("tick.wav")), tone_wave_bytes({{1000, 0.02}}));

  // Once the limit is lifted, a second run fills in the five missing cues and leaves the two
  // existing ones alone.
  SFXFactory::generate_all();
  EXPECT_EQ(QDir(SFX_FOLDER).entryList(QDir::Files).size(), 7);
}
#endif

}  // namespace
}  // namespace trivora::testing
