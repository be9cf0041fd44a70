/*
 * Tests Archiver, which packs a folder into a ZIP and unpacks one, by building and reading
 * archives directly with libzip. Compress takes SourceDirectory, FilesToProcess ("*" or names
 * joined by |), and either ZipFileName or an ArchiveSink for the forward-only road. Extract takes
 * ZipFileName and ExtractDirectory. Failures are reported through on_error, whose texts the
 * fixture collects so tests can count them and search them for names. Helpers build archives by
 * hand, with escaping names, overlapping entries or spoilt bytes, and read results back as maps of
 * name to content.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/temp_dir.hpp"
#include "platform/archiver.hpp"

namespace fs = std::filesystem;

namespace brightloom {
namespace {

std::string random_bytes(size_t size, unsigned seed = 1) {
  // A fixed seed gives the same bytes on every run. Random bytes barely compress, unlike text_of.
  std::mt19937 gen(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(gen());
  return data;
}

// Entry name to content, read with libzip itself.
std::map<std::string, std::string> entries_of(const fs::path& zip_path) {
  // The result is keyed by entry name, so comparisons ignore the order inside the archive.
  std::map<std::string, std::string> entries;
  int err = 0;
  zip_t* zip = zip_open(zip_path.c_str(), ZIP_RDONLY, &err);
  if (!zip) {
    ADD_FAILURE() << "cannot open " << zip_path << ", libzip error " << err;
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, i, 0, &st);
    std::string content(st.size, '\0');
    zip_file_t* file = zip_fopen_index(zip, i, 0);
    // zip_fread is called only for non-empty entries; an empty one keeps its empty content.
    if (st.size > 0) {
      EXPECT_EQ(zip_fread(file, content.data(), st.size), static_cast<zip_int64_t>(st.size));
    }
    zip_fclose(file);
    entries[st.name] = content;
  }
  // zip_discard closes the read-only archive without writing anything back.
  zip_discard(zip);
  return entries;
}

// Writes an archive with exactly these entry names, as a careless or hostile tool might.
void make_zip(const fs::path& zip_path,
              const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  // ZIP_TRUNCATE replaces any file already at the path.
  zip_t* zip = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, content] : entries) {
    // The last argument 0 tells libzip not to free the buffer. The data is read at zip_close,
    // while the caller's entries are still alive.
    zip_source_t* src = zip_source_buffer(zip, content.data(), content.size(), 0);
    // The name is passed as given, so escaping or absolute names reach the archive unchanged.
    ASSERT_GE(zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  ASSERT_EQ(zip_close(zip), 0);
}

struct Fixture : ::testing::Test {
  TempDir dir;
  Archiver archiver;
  std::vector<std::string> errors;
  void SetUp() override {
    // The error code is ignored and only the text is kept, since tests look for names inside it.
    archiver.on_error = [this](int, const std::string& text) { errors.push_back(text); };
  }
  bool some_error_names(const std::string& what) const {
    for (const std::string& e : errors) {
      if (e.find(what) != std::string::npos) return true;
    }
    return false;
  }
};

using Archive = Fixture;

TEST_F(Archive, WholeTreeRoundTripsWithFoldersAndTimes) {
  const fs::path src = dir / "creative";
  write_file(src / "config.xml", "<config><main_swf>main.swf</main_swf></config>");
  write_file(src / "main.swf", random_bytes(5000, 2));
  write_file(src / "resource" / "back.jpg", random_bytes(300000, 3));  // several copy chunks
  write_file(src / "resource" / "sounds" / "click.mp3", random_bytes(1000, 4));
  write_file(src / "resource" / "notes.txt", std::string(100000, 'a'));
  fs::create_directories(src / "resource" / "empty");
  // A time 400 days back is far from now, so a lost time would show. ZIP keeps times to two
  // seconds, hence the tolerance below.
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(src / "resource" / "back.jpg", when);

  // The trailing slash on SourceDirectory must not change the entry names, which are still found
  // as config.xml and resource/....
  archiver.SourceDirectory = src.string() + "/";
  archiver.FilesToProcess = "*";
  archiver.ZipFileName = (dir / "tmpfile.zip").string();
  archiver.Compress();
  // errors.front() is read only when the assertion fails.
  ASSERT_TRUE(errors.empty()) << errors.front();

  const auto entries = entries_of(dir / "tmpfile.zip");
  EXPECT_EQ(entries.at("resource/sounds/click.mp3"), read_file(src / "resource/sounds/click.mp3"));
  EXPECT_TRUE(entries.count("config.xml"));

  // A second Archiver reads the archive, so nothing from the Compress run is carried over.
  Archiver reader;
  reader.on_error = archiver.on_error;
  reader.ZipFileName = (dir / "tmpfile.zip").string();
  reader.FilesToProcess = "*";
  reader.ExtractDirectory = (dir / "work").string();
  reader.Extract();
  ASSERT_TRUE(errors.empty()) << errors.front();
  // tree_of also lists folders, so the empty resource/empty folder must come back too.
  EXPECT_EQ(tree_of(dir / "work"), tree_of(src));
  // ZIP keeps times to two seconds.
  const auto kept = fs::last_write_time(dir / "work" / "resource" / "back.jpg");
  EXPECT_LE(std::chrono::abs(kept - when), std::chrono::seconds(2));
}

TEST_F(Archive, NameListTakesOnlyThoseFiles) {
  const fs::path src = dir / "program";
  for (const char* name : {"play", "a.so", "b.so", "default.yrk"}) write_file(src / name, name);
  write_file(src / "sub" / "inner.txt", "inner");
  struct Case {
    std::string list;
    std::vector<std::string> entries;
    std::vector<std::string> missing;
  };
  // Listed names that are absent (gone.so, nothing) each give one error naming them and are left
  // out, while the others are packed. sub/inner.txt is never taken, because it is not listed.
  const std::vector<Case> cases = {
      {"play|a.so|b.so", {"a.so", "b.so", "play"}, {}},
      {"default.yrk", {"default.yrk"}, {}},
      {"play|gone.so|b.so", {"b.so", "play"}, {"gone.so"}},
      {"nothing|play", {"play"}, {"nothing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    errors.clear();
    // A fresh Archiver per case, because one Archiver adds to the archive it made before, as the
    // next test shows.
    Archiver fresh;
    fresh.on_error = archiver.on_error;
    fresh.SourceDirectory = src.string();
    fresh.FilesToProcess = c.list;
    fresh.ZipFileName = (dir / "publish.zip").string();
    fresh.Compress();
    std::vector<std::string> names;
    for (const auto& [name, content] : entries_of(dir / "publish.zip")) {
      names.push_back(name);
      EXPECT_EQ(content, read_file(src / name));
    }
    // The map from entries_of is sorted, so the names compare in sorted order whatever the list
    // order was.
    EXPECT_EQ(names, c.entries);
    ASSERT_EQ(errors.size(), c.missing.size());
    for (const std::string& missing : c.missing) EXPECT_TRUE(some_error_names(missing));
  }
}

TEST_F(Archive, SecondCompressAddsToTheArchiveItMade) {
  write_file(dir / "program" / "play", "player");
  write_file(dir / "program" / "default.yrk", "stale package");
  write_file(dir / "temp" / "default.yrk", "fresh package");
  archiver.ZipFileName = (dir / "publish.zip").string();
  archiver.SourceDirectory = (dir / "program").string();
  archiver.FilesToProcess = "play|default.yrk";
  // The second Compress targets the same ZipFileName. It keeps play and replaces default.yrk with
  // the fresh content rather than starting a new archive.
  archiver.Compress();
  archiver.SourceDirectory = (dir / "temp").string();
  archiver.FilesToProcess = "default.yrk";
  archiver.Compress();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(
      entries_of(dir / "publish.zip"),
      (std::map<std::string, std::string>{{"play", "player"}, {"default.yrk", "fresh package"}}));
}

// An archive kept in memory, as the package road writes one.
class MemorySink : public ArchiveSink {
 public:
  // begin and write always succeed, and bytes collects the whole stream. failure returns a fixed
  // text.
  bool begin() override { return true; }
  bool write(const void* data, std::size_t size) override {
    bytes.append(static_cast<const char*>(data), size);
    return true;
  }
  std::string failure() const override { return "memory"; }
  std::string bytes;
};

struct Packed {
  std::map<std::string, std::string> content;
  std::map<std::string, bool> stored;
  std::uint64_t archive_size = 0;
};

// Entries, their methods and the archive's size, read with libzip from bytes.
Packed packed_of(const std::string& bytes) {
  Packed packed;
  packed.archive_size = bytes.size();
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  // ZIP_CHECKCONS asks libzip for stricter consistency checks when opening, so a malformed stream
  // fails here.
  zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  zip_error_fini(&error);
  if (!zip) {
    ADD_FAILURE() << "not an archive";
    // When opening fails the source still belongs to the caller and is freed here. On success
    // zip_discard frees it with the archive.
    if (source) zip_source_free(source);
    return packed;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
    // Folder entries end in / and are left out.
    if (std::string(st.name).ends_with("/")) continue;
    std::string content(st.size, '\0');
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    if (st.size > 0) {
      EXPECT_EQ(zip_fread(file, content.data(), st.size), static_cast<zip_int64_t>(st.size));
    }
    // A whole read lets libzip check the CRC.
    char more;
    EXPECT_EQ(zip_fread(file, &more, 1), 0) << st.name;
    zip_fclose(file);
    packed.content[st.name] = content;
    // stored is true only for ZIP_CM_STORE, so any deflated entry reads false.
    packed.stored[st.name] = st.comp_method == ZIP_CM_STORE;
  }
  zip_discard(zip);
  return packed;
}

std::string text_of(size_t size) {
  // Repeats XML-like lines that use 97 different numbers, which compresses well. The last line is
  // cut so the text is exactly size bytes long.
  std::string text;
  for (unsigned i = 0; text.size() < size; ++i)
    text += "<entry n=\"" + std::to_string(i % 97) + "\"/>\n";
  text.resize(size);
  return text;
}

// Stored or deflated by what the file holds, never by its name, on both roads: the archive
// file libzip writes and the forward-only writer of packages. Files of several pieces, empty
// files and files of one byte come back whole.
TEST_F(Archive, FilesAreStoredOrDeflatedByTheirContent) {
  const fs::path src = dir / "creative";
  // 2 * 1024 * 1024 + 4097 = 2101249 bytes.
  const size_t big = 2 * 1024 * 1024 + 4097;  // several of the writer's pieces
  struct File {
    std::string name;
    std::string content;
    bool stored;
  };
  // The names mislead on purpose. notes.mp3 and few.ogg hold text and must be deflated, while
  // clip.flv and clip.mp4 hold random bytes and must be stored. Empty and one-byte files are
  // expected stored.
  const std::vector<File> files = {
      {"config.xml", text_of(3000), false},
      {"resource/clip.flv", random_bytes(300000, 5), true},
      {"resource/clip.mp4", random_bytes(big, 6), true},
      {"resource/notes.mp3", text_of(300000), false},
      {"resource/long.log", text_of(big), false},
      {"resource/empty.txt", "", true},
      {"resource/one.txt", "x", true},
      {"resource/few.ogg", text_of(100), false},
  };
  for (const File& f : files) write_file(src / f.name, f.content);
  std::uint64_t raw = 0;
  // raw is the sum of every content and name length. With 8 files the bound below allows 200 * 11
  // = 2200 bytes above it.
  for (const File& f : files) raw += f.content.size() + f.name.size();

  MemorySink sink;
  archiver.SourceDirectory = src.string();
  archiver.FilesToProcess = "*";
  // Both roads run from the same settings, the sink first and then the file.
  archiver.Compress(sink);
  archiver.ZipFileName = (dir / "out.zip").string();
  archiver.Compress();
  ASSERT_TRUE(errors.empty()) << errors.front();

  for (const auto& [road, bytes] : {std::pair{"forward writer", sink.bytes},
                                    std::pair{"archive file", read_file(dir / "out.zip")}}) {
    SCOPED_TRACE(road);
    const Packed packed = packed_of(bytes);
    for (const File& f : files) {
      SCOPED_TRACE(f.name);
      ASSERT_TRUE(packed.content.count(f.name));
      EXPECT_TRUE(packed.content.at(f.name) == f.content);
      EXPECT_EQ(packed.stored.at(f.name), f.stored);
    }
    // No larger than the bytes stored plus the records around each entry.
    EXPECT_LT(packed.archive_size, raw + 200 * (files.size() + 3));
  }
}

// Level 0 stores everything; the fastest and the best level both give the files back.
TEST_F(Archive, LevelsFromStoreToBest) {
  const fs::path src = dir / "program";
  write_file(src / "play", text_of(1500000));
  write_file(src / "brightloom.conf", "published_password = x\n");
  // Level 0 must store play even though its text would deflate well. Levels 1 and 9 must deflate
  // it and still give it back whole.
  for (const int level : {0, 1, 9}) {
    SCOPED_TRACE(level);
    MemorySink sink;
    archiver.SourceDirectory = src.string();
    archiver.FilesToProcess = "play|brightloom.conf";
    // compression_level stays set on the shared archiver for both Compress calls of the round.
    archiver.compression_level = level;
    archiver.Compress(sink);
    archiver.ZipFileName = (dir / "publish.zip").string();
    archiver.Compress();
    ASSERT_TRUE(errors.empty()) << errors.front();
    for (const std::string& bytes : {sink.bytes, read_file(dir / "publish.zip")}) {
      const Packed packed = packed_of(bytes);
      EXPECT_TRUE(packed.content.at("play") == read_file(src / "play"));
      EXPECT_EQ(packed.stored.at("play"), level == 0);
    }
  }
}

// Many small files, prepared by workers, still land in name order and whole.
TEST_F(Archive, ManySmallFilesKeepTheirOrder) {
  const fs::path src = dir / "many";
  std::vector<std::string> names;
  for (int i = 0; i < 600; ++i) {
    char name[32];
    // Names fall in seven folders, and the files alternate between .txt text and .png random bytes
    // of 100 + 13 * i bytes. For example, i = 599 gives set_4/f_0599.txt with 7887 bytes.
    std::snprintf(name, sizeof name, "set_%d/f_%04d%s", i % 7, i, i % 2 ? ".txt" : ".png");
    names.push_back(name);
    write_file(src / name, i % 2 ? text_of(100 + i * 13) : random_bytes(100 + i * 13, i));
  }
  // Sorted by plain string comparison; the archive must list its files in this order. %04d keeps
  // numeric order within the names.
  std::sort(names.begin(), names.end());
  MemorySink sink;
  archiver.SourceDirectory = src.string();
  archiver.FilesToProcess = "*";
  archiver.Compress(sink);
  ASSERT_TRUE(errors.empty()) << errors.front();

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(sink.bytes.data(), sink.bytes.size(), 0, &error);
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(zip, nullptr);
  std::vector<std::string> in_order;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    const std::string name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    // Folder entries are left out of the order check.
    if (!name.ends_with("/")) in_order.push_back(name);
  }
  zip_discard(zip);
  zip_error_fini(&error);
  EXPECT_EQ(in_order, names);
  const Packed packed = packed_of(sink.bytes);
  for (const std::string& name : names)
    EXPECT_TRUE(packed.content.at(name) == read_file(src / name));
}

TEST_F(Archive, CompressReplacesAnyOtherExistingFile) {
  write_file(dir / "src" / "config.xml", "new");
  const fs::path target = dir / "packed.zip";
  auto pack = [&](Archiver& a, const fs::path& zip) {
    a.SourceDirectory = (dir / "src").string();
    a.FilesToProcess = "*";
    a.ZipFileName = zip.string();
    a.Compress();
  };
  struct Case {
    const char* name;
    std::function<void(Archiver&)> leave_behind;
  };
  // Each case leaves something at target first: a plain file, another tool's archive holding
  // old.swf, or an archive this Archiver made before it moved on to other.zip. In every case
  // target must end up holding config.xml alone.
  const std::vector<Case> cases = {
      {"stale non-archive", [&](Archiver&) { write_file(target, "left over from a crash"); }},
      {"archive of another tool",
       [&](Archiver&) {
         make_zip(target, {{"old.swf", "old"}, {"config.xml", "old"}});
       }},
      {"archive this instance made before another one",
       [&](Archiver& a) {
         write_file(dir / "src" / "old.swf", "old");
         pack(a, target);
         fs::remove(dir / "src" / "old.swf");
         pack(a, dir / "other.zip");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Archiver fresh;
    fresh.on_error = archiver.on_error;
    c.leave_behind(fresh);
    pack(fresh, target);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(entries_of(target), (std::map<std::string, std::string>{{"config.xml", "new"}}));
  }
}

// The archive's path lies inside the folder being packed. It must not become an entry, and the
// stale out.zip is replaced.
TEST_F(Archive, CompressSkipsTheArchiveInsideItsOwnTree) {
  write_file(dir / "src" / "config.xml", "new");
  write_file(dir / "src" / "out.zip", "stale");
  archiver.SourceDirectory = (dir / "src").string();
  archiver.FilesToProcess = "*";
  archiver.ZipFileName = (dir / "src" / "out.zip").string();
  archiver.Compress();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(entries_of(dir / "src" / "out.zip"),
            (std::map<std::string, std::string>{{"config.xml", "new"}}));
}

TEST_F(Archive, CompressIntoAMissingFolderRaisesAnError) {
  write_file(dir / "src" / "config.xml", "x");
  archiver.SourceDirectory = (dir / "src").string();
  archiver.FilesToProcess = "*";
  archiver.ZipFileName = (dir / "no" / "such" / "out.zip").string();
  archiver.Compress();
  ASSERT_EQ(errors.size(), 1u);
  // The single error must name the archive path that could not be written.
  EXPECT_TRUE(some_error_names(archiver.ZipFileName));
}

TEST_F(Archive, EntriesThatLeaveTheFolderAreRefusedAndTheRestExtracts) {
  const fs::path target = dir / "base" / "work";
  const std::string absolute = (dir / "base" / "abs.txt").string();
  // An absolute path, parent steps, a backslash form and a chain of .. that climbs past the
  // folders all point outside work. a/../inside.txt stays inside and extracts as inside.txt.
  const std::vector<std::string> bad = {absolute, "../up.txt", "a/../../up2.txt", "..\\up3.txt",
                                        "sub/../../../../up4.txt"};
  std::vector<std::pair<std::string, std::string>> entries = {
      {"config.xml", "cfg"}, {"resource/pic.jpg", "pic"}, {"a/../inside.txt", "in"}};
  for (const std::string& name : bad) entries.emplace_back(name, "evil");
  entries.emplace_back("last.swf", "swf");
  make_zip(dir / "evil.zip", entries);

  archiver.ZipFileName = (dir / "evil.zip").string();
  archiver.FilesToProcess = "*";
  archiver.ExtractDirectory = target.string();
  archiver.Extract();

  // There is exactly one error per refused name, each quoting it. last.swf, placed after the
  // refused entries, still extracts.
  ASSERT_EQ(errors.size(), bad.size());
  for (const std::string& name : bad) EXPECT_TRUE(some_error_names("\"" + name + "\"")) << name;
  // Nothing appears in base besides work, so no refused entry was written anywhere, not even
  // abs.txt in base itself.
  EXPECT_EQ(tree_of(dir / "base"), (std::map<std::string, std::string>{
                                       {"work/", ""},
                                       {"work/config.xml", "cfg"},
                                       {"work/resource/", ""},
                                       {"work/resource/pic.jpg", "pic"},
                                       {"work/inside.txt", "in"},
                                       {"work/last.swf", "swf"},
                                   }));
}

TEST_F(Archive, ExtractNeverWritesThroughLinks) {
  const fs::path outside = dir / "outside";
  write_file(outside / "victim.txt", "precious");
  const fs::path target = dir / "work";
  fs::create_directories(target);
  // resource links to a folder outside and config.xml links to a file outside. Each entry through
  // them must be refused with one error, and victim.txt must keep its content.
  fs::create_directory_symlink(outside, target / "resource");
  fs::create_symlink(outside / "victim.txt", target / "config.xml");
  make_zip(dir / "a.zip",
           {{"resource/planted.txt", "evil"}, {"config.xml", "evil"}, {"main.swf", "swf"}});

  archiver.ZipFileName = (dir / "a.zip").string();
  archiver.ExtractDirectory = target.string();
  archiver.Extract();

  EXPECT_EQ(errors.size(), 2u);
  EXPECT_TRUE(some_error_names("resource/planted.txt"));
  EXPECT_TRUE(some_error_names("config.xml"));
  EXPECT_EQ(tree_of(outside), (std::map<std::string, std::string>{{"victim.txt", "precious"}}));
  EXPECT_EQ(read_file(target / "main.swf"), "swf");
}

TEST_F(Archive, DamagedArchivesRaiseErrorsInsteadOfCrashing) {
  const std::string marker(4000, 'M');  // stored as is, so the test can find and spoil it
  auto good_zip = [&](const fs::path& path) {
    int err = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // config.xml uses the default method, while pic.jpg is set to store, so the marker's bytes
    // appear verbatim in the file.
    zip_file_add(zip, "config.xml", zip_source_buffer(zip, "cfg", 3, 0), 0);
    const zip_int64_t i =
        zip_file_add(zip, "pic.jpg", zip_source_buffer(zip, marker.data(), marker.size(), 0), 0);
    zip_set_file_compression(zip, i, ZIP_CM_STORE, 0);
    zip_close(zip);
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    std::map<std::string, std::string> extracted;
  };
  const std::vector<Case> cases = {
      {"not an archive", [](const fs::path& p) { write_file(p, random_bytes(5000)); }, {}},
      {"cut in half", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }, {}},
      {"missing", [](const fs::path& p) { fs::remove(p); }, {}},
      {"spoilt entry data",
       [&](const fs::path& p) {
         std::string data = read_file(p);
         // Changing one stored byte inside the marker leaves the archive readable, but that
         // entry's content no longer matches its CRC.
         data[data.find(marker) + 1000] = 'X';
         write_file(p, data);
       },
       {{"config.xml", "cfg"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    TempDir work;
    good_zip(work / "tmpfile.zip");
    c.spoil(work / "tmpfile.zip");
    archiver.ZipFileName = (work / "tmpfile.zip").string();
    archiver.ExtractDirectory = (work / "out").string();
    archiver.Extract();
    EXPECT_FALSE(errors.empty());
    std::map<std::string, std::string> extracted;
    // When nothing extracts, the out folder may not exist at all.
    if (fs::exists(work / "out")) extracted = tree_of(work / "out");
    EXPECT_EQ(extracted, c.extracted);
  }
}

std::uint64_t bytes_below(const fs::path& root) {
  std::uint64_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) total += e.file_size();
  }
  return total;
}

// Little-endian fields of the ZIP format.
std::uint32_t get32(const std::string& d, size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(d[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 3])) << 24;
}
void put16(std::string& d, size_t at, unsigned v) {
  d[at] = static_cast<char>(v & 0xff);
  d[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& d, size_t at, std::uint32_t v) {
  put16(d, at, v & 0xffff);
  put16(d, at + 2, v >> 16);
}

// An archive whose copies entries all point at the one compressed stream of the first.
void make_overlapping_zip(const fs::path& zip_path, const std::string& content, unsigned copies) {
  make_zip(zip_path, {{"a.bin", content}});
  std::string data = read_file(zip_path);
  // The end record is 22 bytes when there is no archive comment, and make_zip writes none. The
  // assertion checks the record's signature there.
  const size_t eocd = data.size() - 22;
  ASSERT_EQ(get32(data, eocd), 0x06054b50u);
  // The start of the central directory is read at offset 16 of the end record. The directory runs
  // up to the end record, here a single record for a.bin.
  const size_t cd = get32(data, eocd + 16);
  const std::string record = data.substr(cd, eocd - cd);
  std::string out = data.substr(0, cd);
  for (unsigned i = 0; i < copies; ++i) {
    std::string r = record;
    // A central record's name starts at offset 46, so the first two name bytes are replaced by
    // letters from i: copy 0 is aabin and copy 27 is bbbin. Every copy still points at the one
    // local header of a.bin.
    r[46] = static_cast<char>('a' + i % 26);
    r[47] = static_cast<char>('a' + i / 26);  // the "." of "a.bin": names stay distinct
    out += r;
  }
  std::string end = data.substr(eocd);
  // Set to the number of copies: the entries on this disk (offset 8), the total entries (10) and
  // the directory size (12). The directory start is unchanged.
  put16(end, 8, copies);
  put16(end, 10, copies);
  put32(end, 12, static_cast<std::uint32_t>(record.size() * copies));
  out += end;
  write_file(zip_path, out);
}

TEST_F(Archive, ExtractionStopsWithOneErrorPastTheDepthLimit) {
  std::string deep;
  // i runs from 0 through kMaxExtractDepth, so deep holds one folder level more than the limit.
  for (size_t i = 0; i <= Archiver::kMaxExtractDepth; ++i) deep += "d/";
  make_zip(
      dir / "deep.zip",
      {{"config.xml", "cfg"}, {deep + "x.txt", "x"}, {deep + "d/y.txt", "y"}, {"after.txt", "a"}});
  archiver.ZipFileName = (dir / "deep.zip").string();
  archiver.ExtractDirectory = (dir / "work").string();
  archiver.Extract();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(some_error_names("deeper than"));
  // The first entry that is too deep stops extraction with one error. y.txt and after.txt come
  // after it and are not written, so only config.xml remains.
  EXPECT_EQ(tree_of(dir / "work"), (std::map<std::string, std::string>{{"config.xml", "cfg"}}));
}

TEST_F(Archive, ExtractionStopsWithOneErrorPastTheBudget) {
  const std::string mib(1 << 20, '\0');
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases = {
      {"many entries",
       [&](const fs::path& p) {
         std::vector<std::pair<std::string, std::string>> entries;
         // Twelve entries of 1 MiB each against a 4 MiB budget.
         for (int i = 0; i < 12; ++i) entries.emplace_back("f" + std::to_string(i), mib);
         make_zip(p, entries);
       }},
      // Each entry declares and yields the whole stream again.
      {"entries sharing one stream", [&](const fs::path& p) { make_overlapping_zip(p, mib, 40); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    TempDir work;
    c.make(work / "tmpfile.zip");
    archiver.ZipFileName = (work / "tmpfile.zip").string();
    archiver.ExtractDirectory = (work / "out").string();
    // 4 << 20 is 4 MiB.
    archiver.max_extract_bytes = 4 << 20;
    archiver.Extract();
    ASSERT_EQ(errors.size(), 1u) << errors.front();
    EXPECT_TRUE(some_error_names("extraction stopped"));
    // Between 2 MiB and the budget must have been written when extraction stops. It neither writes
    // past the budget nor stops at the first entry.
    EXPECT_LE(bytes_below(work / "out"), archiver.max_extract_bytes);
    EXPECT_GE(bytes_below(work / "out"), 2u << 20);
  }
}

TEST_F(Archive, AnEntryNeverOverwritesTheArchiveBeingRead) {
  // Three spellings of the archive's own name, extracted into the archive's folder. Each must be
  // refused with one error, the archive's bytes must stay unchanged, and main.swf after it still
  // extracts.
  for (const std::string name : {"tmpfile.zip", "./tmpfile.zip", "sub/../tmpfile.zip"}) {
    SCOPED_TRACE(name);
    errors.clear();
    TempDir work;
    make_zip(work / "tmpfile.zip", {{"config.xml", "cfg"}, {name, "evil"}, {"main.swf", "swf"}});
    const std::string before = read_file(work / "tmpfile.zip");
    archiver.ZipFileName = (work / "tmpfile.zip").string();
    archiver.ExtractDirectory = work.str();
    archiver.Extract();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(some_error_names("\"" + name + "\""));
    EXPECT_EQ(read_file(work / "tmpfile.zip"), before);
    EXPECT_EQ(read_file(work / "main.swf"), "swf");
  }
}

}  // namespace
}  // namespace brightloom
