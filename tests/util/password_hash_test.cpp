/*
 * Checks the hashing primitives against fixed digests first, then the stored password form built
 * on them, comparing raw bytes as lowercase hex text.
 */
#include "util/password_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string hex(const uint8_t* b, size_t n)
{
  std::string s;
  // Two digits plus the terminating null that snprintf writes; "%02x" keeps the leading zero, so
  // byte 10 gives "0a".
  char two[3];
  for (size_t i = 0; i < n; i++)
  {
    snprintf(two, sizeof two, "%02x", b[i]);
    s += two;
  }
  return s;
}

TEST(password_hash, sha256_and_pbkdf2_give_the_published_values)
{
  uint8_t d[32];
  sha256("abc", 3, d);
  EXPECT_EQ(hex(d, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the 0x80 marker and 8-byte length make 65, so padding spills into a second 64-byte
  // block.
  std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  sha256(two_blocks.data(), two_blocks.size(), d);
  EXPECT_EQ(hex(d, 32), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  struct
  {
    uint32_t iterations;
    const char* key;
  } cases[] = {
      {1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
      {2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
      {4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
  };
  // One iteration uses just the first HMAC result; two is the smallest count that also exercises
  // the chaining and XOR.
  for (const auto& c : cases)
  {
    uint8_t key[32];
    pbkdf2_sha256("password", (const uint8_t*)"salt", 4, c.iterations, key, 32);
    EXPECT_EQ(hex(key, 32), c.key) << c.iterations;
  }
}

TEST(password_hash, a_stored_form_matches_only_its_password_and_holds_no_trace_of_it)
{
  std::string stored = make_password_hash("lab bench 7");
  // rfind from position 0 can match only at the start, making this a prefix test.
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$20000$", 0), 0u) << stored;
  EXPECT_EQ(stored.find("lab"), std::string::npos);
  EXPECT_TRUE(password_matches("lab bench 7", stored));
  EXPECT_FALSE(password_matches("lab bench 8", stored));
  EXPECT_FALSE(password_matches("", stored));
  // A new salt each time.
  EXPECT_NE(make_password_hash("lab bench 7"), stored);
  // The second entry equals the password offered, so falling back to plain text comparison would
  // fail here.
  for (const char* bad : {"", "lab bench 7", "pbkdf2-sha256$1$zz$00", "pbkdf2-sha256$0$00$00",
                          "md5$1$00$00", "pbkdf2-sha256$20000$"})
    EXPECT_FALSE(password_matches("lab bench 7", bad)) << bad;
}

}  // namespace
