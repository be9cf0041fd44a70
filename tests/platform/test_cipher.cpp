/*
 * Tests PackageCipher's file encryption and decryption end to end, using real files in temporary
 * folders. Packages are built by EncryptFile from seeded random bytes. Each one is then either
 * checked byte for byte after DecryptFile or spoiled by small helpers that flip, cut, reorder or
 * append bytes at offsets computed from the header and sealed-chunk sizes. Each failure case
 * checks the returned code, that the folder holds the same names as before, and what on_message
 * reported. Write failures are provoked in a forked child that drops rights or limits file size,
 * so the test process keeps its own.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/temp_dir.hpp"
#include "platform/cipher.hpp"

namespace fs = std::filesystem;

namespace brightloom {
namespace {

// Used for every encryption and the matching decryption; the failure tests also check that it
// never appears in a reported message.
const std::string kPassword = "5d3ce609d56d0b5f4ebc";
// 4 + 1 + 16 + 16 = 37 bytes: magic at 0 to 3, version at 4, salt at 5 to 20, nonce base at 21 to
// 36.
constexpr size_t kHeaderSize = 4 + 1 + 16 + 16;  // magic, version, salt, nonce base
constexpr size_t kChunk = 1 << 20;
// 1048576 + 16 = 1048592 bytes per chunk as stored in the package.
constexpr size_t kSealedChunk = kChunk + 16;  // chunk plus its tag

// Deterministic for a given seed: each byte is the low eight bits of one mt19937 output, so the
// same size and seed always give the same content.
std::string random_bytes(size_t size, unsigned seed = 1) {
  std::mt19937 gen(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(gen());
  return data;
}

// Collects only file names, so comparing two calls shows whether anything was created, left behind
// or removed in the folder; subfolders are not searched.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Keeps every (code, text) pair the cipher reports, in order; the lambda captures this, so the
// recorder has to stay alive as long as the cipher may report.
struct Recorder {
  std::vector<std::pair<int, std::string>> messages;
  void attach(PackageCipher& cipher) {
    cipher.on_message = [this](int code, const std::string& text) {
      messages.emplace_back(code, text);
    };
  }
};

TEST(Cipher, RoundTripKeepsEveryByte) {
  // Empty, one partial chunk, exactly one chunk, one byte over, several chunks.
  for (size_t size : {size_t{0}, size_t{1000}, kChunk, kChunk + 1, 3 * kChunk + 12345}) {
    SCOPED_TRACE(size);
    TempDir dir;
    // Seeding with the size gives each case different content; the empty case uses seed 0 and
    // produces no bytes.
    const std::string plain = random_bytes(size, static_cast<unsigned>(size));
    write_file(dir / "plain.zip", plain);
    PackageCipher cipher;
    Recorder recorder;
    recorder.attach(cipher);
    cipher.Password(kPassword);

    ASSERT_EQ(cipher.EncryptFile((dir / "plain.zip").string(), (dir / "pkg.qmf").string(), true),
              0);
    const std::string package = read_file(dir / "pkg.qmf");
    EXPECT_EQ(package.substr(0, 4), "BLPK");
    if (size > 0) {
      // Finding the first 64 plain bytes verbatim would mean the package does not hide its
      // content; skipped when empty, because an empty substring is always found at position 0.
      EXPECT_EQ(package.find(plain.substr(0, 64)), std::string::npos);
    }

    ASSERT_EQ(cipher.DecryptFile((dir / "pkg.qmf").string(), (dir / "back.zip").string(), true), 0);
    EXPECT_EQ(read_file(dir / "back.zip"), plain);
    // Exactly these three names, so a leftover working file from either direction shows up here.
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"plain.zip", "pkg.qmf", "back.zip"}));
    EXPECT_TRUE(recorder.messages.empty());
  }
}

TEST(Cipher, EncryptReplacesAnExistingTarget) {
  TempDir dir;
  write_file(dir / "plain.zip", "new content");
  write_file(dir / "pkg.qmf", "old package");
  PackageCipher cipher;
  cipher.Password(kPassword);
  // Called without the third argument, so the default behaviour is what has to replace the old
  // package.
  ASSERT_EQ(cipher.EncryptFile((dir / "plain.zip").string(), (dir / "pkg.qmf").string()), 0);
  ASSERT_EQ(cipher.DecryptFile((dir / "pkg.qmf").string(), (dir / "back.zip").string()), 0);
  EXPECT_EQ(read_file(dir / "back.zip"), "new content");
}

struct DecryptFailure {
  const char* name;
  // Turns a good package into the file to decrypt; may leave nothing there.
  std::function<void(const fs::path& package)> spoil;
  // An empty value means Password is never called for the case.
  std::string password;
  int expected;
};

TEST(Cipher, DecryptFailsWithoutTouchingTheTarget) {
  // Four whole chunks: the final chunk is full, so only the end of the file can tell that
  // something was glued on after it.
  const std::string plain = random_bytes(4 * kChunk);
  // Returns a spoiler that shortens the file; for example, 37 + 1048592 = 1048629 keeps the header
  // and exactly the first sealed chunk.
  auto cut_to = [](size_t size) { return [size](const fs::path& p) { fs::resize_file(p, size); }; };
  // Rebuilds the package from its header and the sealed chunks listed in order; chunk i starts at
  // 37 + i * 1048592, so {0, 1, 3} drops the third chunk while each remaining one stays intact.
  auto chunks = [](std::vector<size_t> order) {
    return [order](const fs::path& p) {
      const std::string data = read_file(p);
      std::string out = data.substr(0, kHeaderSize);
      for (size_t i : order) out += data.substr(kHeaderSize + i * kSealedChunk, kSealedChunk);
      write_file(p, out);
    };
  };
  // Flips the lowest bit of one byte; offset 4 is the version, 7 lies in the salt and 30 in the
  // nonce base.
  auto flip_at = [](size_t offset) {
    return [offset](const fs::path& p) {
      std::string data = read_file(p);
      data[offset] ^= 0x01;
      write_file(p, data);
    };
  };
  // A cut on a chunk boundary must report kTruncated, while a cut 50 bytes into the fourth sealed
  // chunk is expected as damaged; the last file byte, 37 + 4 * 1048592 - 1, lies in the fourth
  // chunk's tag.
  const std::vector<DecryptFailure> cases = {
      {"wrong password", [](const fs::path&) {}, "236293627227945OriabjfNin",
       PackageCipher::kBadPasswordOrDamaged},
      // An empty password is refused before the file is read at all.
      {"no password", [](const fs::path&) {}, "", PackageCipher::kNoPassword},
      {"byte flipped in a chunk", flip_at(kHeaderSize + kSealedChunk + 100), kPassword,
       PackageCipher::kBadPasswordOrDamaged},
      {"byte flipped in the salt", flip_at(7), kPassword, PackageCipher::kBadPasswordOrDamaged},
      {"unknown version", flip_at(4), kPassword, PackageCipher::kNotAPackage},
      {"version 1",
       [](const fs::path& p) {
         std::string data = read_file(p);
         // Sets the version byte to exactly 1 instead of flipping a bit of the current value; this
         // is expected to be refused as not a package as well.
         data[4] = 1;
         write_file(p, data);
       },
       kPassword, PackageCipher::kNotAPackage},
      {"byte flipped in the nonce base", flip_at(30), kPassword,
       PackageCipher::kBadPasswordOrDamaged},
      {"byte flipped in the last tag", flip_at(kHeaderSize + 4 * kSealedChunk - 1), kPassword,
       PackageCipher::kBadPasswordOrDamaged},
      {"chunks reordered", chunks({0, 2, 1, 3}), kPassword, PackageCipher::kBadPasswordOrDamaged},
      {"inner chunk dropped", chunks({0, 1, 3}), kPassword, PackageCipher::kBadPasswordOrDamaged},
      {"last chunk first", chunks({3, 1, 2, 0}), kPassword, PackageCipher::kBadPasswordOrDamaged},
      {"chunk repeated", chunks({0, 1, 2, 2, 3}), kPassword, PackageCipher::kBadPasswordOrDamaged},
      {"cut after the first chunk", cut_to(kHeaderSize + kSealedChunk), kPassword,
       PackageCipher::kTruncated},
      {"cut after the second chunk", cut_to(kHeaderSize + 2 * kSealedChunk), kPassword,
       PackageCipher::kTruncated},
      {"only the header", cut_to(kHeaderSize), kPassword, PackageCipher::kTruncated},
      {"cut inside the last chunk", cut_to(kHeaderSize + 3 * kSealedChunk + 50), kPassword,
       PackageCipher::kBadPasswordOrDamaged},
      {"cut before the last chunk", cut_to(kHeaderSize + 3 * kSealedChunk), kPassword,
       PackageCipher::kTruncated},
      {"cut inside the header", cut_to(20), kPassword, PackageCipher::kTruncated},
      {"bytes after the last chunk", [](const fs::path& p) { write_file(p, read_file(p) + "x"); },
       kPassword, PackageCipher::kBadPasswordOrDamaged},
      {"plain ZIP", [](const fs::path& p) { write_file(p, "PK\x03\x04 a plain archive"); },
       kPassword, PackageCipher::kNotAPackage},
      {"empty file", cut_to(0), kPassword, PackageCipher::kNotAPackage},
      {"missing file", [](const fs::path& p) { fs::remove(p); }, kPassword,
       PackageCipher::kCannotReadSource},
      // Neither may keep the program waiting.
      {"FIFO",
       [](const fs::path& p) {
         fs::remove(p);
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       },
       kPassword, PackageCipher::kCannotReadSource},
      {"folder",
       [](const fs::path& p) {
         // A folder at the package path has to be refused like a missing file.
         fs::remove(p);
         fs::create_directory(p);
       },
       kPassword, PackageCipher::kCannotReadSource},
  };

  TempDir dir;
  write_file(dir / "plain.zip", plain);
  PackageCipher maker;
  maker.Password(kPassword);
  // One good package is made once and copied fresh into each case's own folder, so spoilers never
  // affect each other.
  ASSERT_EQ(maker.EncryptFile((dir / "plain.zip").string(), (dir / "good.qmf").string()), 0);

  for (const DecryptFailure& c : cases) {
    // Each case runs with and without a file already at the target, which must keep its content
    // either way.
    for (bool target_exists : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (target_exists ? ", target exists" : ", no target"));
      TempDir work;
      const fs::path package = work / "pkg.qmf";
      fs::copy_file(dir / "good.qmf", package);
      c.spoil(package);
      const fs::path target = work / "tmpfile.zip";
      if (target_exists) write_file(target, "previous");
      // Taken after spoiling and after writing the target, so the comparison only catches files
      // the decryption itself created or removed.
      const std::set<std::string> before = names_in(work.path());

      PackageCipher cipher;
      Recorder recorder;
      recorder.attach(cipher);
      if (!c.password.empty()) cipher.Password(c.password);
      EXPECT_EQ(cipher.DecryptFile(package.string(), target.string(), true), c.expected);

      EXPECT_EQ(names_in(work.path()), before);
      if (target_exists) {
        EXPECT_EQ(read_file(target), "previous");
      }
      // Only input/output failures speak, and they name the file.
      if (c.expected == PackageCipher::kCannotReadSource) {
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_EQ(recorder.messages[0].first, PackageCipher::kCannotReadSource);
        // The single message must contain the package path, and the next check makes sure it does
        // not contain the correct password.
        EXPECT_NE(recorder.messages[0].second.find(package.string()), std::string::npos);
        EXPECT_EQ(recorder.messages[0].second.find(kPassword), std::string::npos);
      } else {
        EXPECT_TRUE(recorder.messages.empty());
      }
    }
  }
}

// Runs the encryption in a child process so that it may lose rights or limits freely; the
// child's exit status is the result, or 99 when the message is missing or tells too much.
int encrypt_in_child(const fs::path& source, const fs::path& target,
                     const std::function<void()>& restrict) {
  // The child leaves through _exit, which skips atexit handlers and static destructors, so nothing
  // of the test framework runs twice.
  const pid_t pid = fork();
  if (pid == 0) {
    restrict();
    PackageCipher cipher;
    std::vector<std::string> texts;
    cipher.on_message = [&](int, const std::string& text) { texts.push_back(text); };
    cipher.Password(kPassword);
    const int result = cipher.EncryptFile(source.string(), target.string(), true);
    // A failure counts as properly reported only with exactly one message that names the target
    // and omits the password; on success the messages are ignored.
    const bool told = texts.size() == 1 && texts[0].find(target.string()) != std::string::npos &&
                      texts[0].find(kPassword) == std::string::npos;
    // Any failure without that message becomes 99, so the parent's comparison with
    // kCannotWriteTarget fails as well.
    _exit(result != 0 && !told ? 99 : result);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal, such as SIGXFSZ if it were not ignored, gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Cipher, FailedEncryptionKeepsTheOldPackage) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> prepare;  // in this process
    std::function<void()> restrict;                       // in the child
  };
  const std::vector<Case> cases = {
      {"read-only folder",
       [](const fs::path& folder) {
         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
       },
       [] {
         // Root writes anywhere; drop to nobody to feel the folder's rights.
         if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(98);
       }},
      {"disk refuses to grow the file", [](const fs::path&) {},
       [] {
         // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
         // child.
         signal(SIGXFSZ, SIG_IGN);
         // 8192 bytes is far below the package for 3 * 1048576 + 5 plain bytes, so writing fails
         // part way through.
         const rlimit limit{8192, 8192};
         setrlimit(RLIMIT_FSIZE, &limit);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The child may run as another user after dropping rights, so the folder and the source need
    // read access for others.
    fs::permissions(dir.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    write_file(dir / "plain.zip", random_bytes(3 * kChunk + 5));
    fs::permissions(dir / "plain.zip", fs::perms::others_read, fs::perm_options::add);
    const fs::path folder = dir / "out";
    write_file(folder / "pkg.qmf", "old package");
    // prepare runs after the old package is written, so the read-only folder still holds it.
    c.prepare(folder);

    EXPECT_EQ(encrypt_in_child(dir / "plain.zip", folder / "pkg.qmf", c.restrict),
              PackageCipher::kCannotWriteTarget);
    // The old package survives byte for byte, and the next check finds no working file beside it.
    EXPECT_EQ(read_file(folder / "pkg.qmf"), "old package");
    EXPECT_EQ(names_in(folder), std::set<std::string>{"pkg.qmf"});
  }
}

TEST(Cipher, EncryptFromAMissingSourceNamesItAndWritesNothing) {
  TempDir dir;
  write_file(dir / "pkg.qmf", "old package");
  PackageCipher cipher;
  Recorder recorder;
  recorder.attach(cipher);
  cipher.Password(kPassword);
  const std::string source = (dir / "gone.zip").string();
  EXPECT_EQ(cipher.EncryptFile(source, (dir / "pkg.qmf").string()),
            PackageCipher::kCannotReadSource);
  EXPECT_EQ(read_file(dir / "pkg.qmf"), "old package");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"pkg.qmf"});
  ASSERT_EQ(recorder.messages.size(), 1u);
  // The one message has to name the missing source path.
  EXPECT_NE(recorder.messages[0].second.find(source), std::string::npos);
}

// A package sealed with an empty password would open for anyone who has the program: no
// road writes one, however it is asked.
TEST(Cipher, AnEmptyPasswordSealsNothing) {
  TempDir dir;
  write_file(dir / "plain.zip", random_bytes(kChunk + 5));
  write_file(dir / "pkg.qmf", "old package");
  PackageCipher cipher;
  Recorder recorder;
  recorder.attach(cipher);
  // An empty string is set explicitly here, unlike the table case that never calls Password.
  cipher.Password("");
  EXPECT_EQ(cipher.EncryptFile((dir / "plain.zip").string(), (dir / "pkg.qmf").string()),
            PackageCipher::kNoPassword);
  EXPECT_EQ(cipher.EncryptFile((dir / "plain.zip").string(), (dir / "new.qmf").string()),
            PackageCipher::kNoPassword);
  // The streaming route is refused as well, so no path writes a package without a password.
  PackageWriter writer;
  EXPECT_EQ(cipher.create_package((dir / "streamed.qmf").string(), writer),
            PackageCipher::kNoPassword);
  EXPECT_EQ(read_file(dir / "pkg.qmf"), "old package");
  // None of the three attempts created a file or removed the old package.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"pkg.qmf", "plain.zip"}));
}

}  // namespace
}  // namespace brightloom
