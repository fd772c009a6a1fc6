/*
 * Turns passwords into storable strings and checks them again, on a self-contained SHA-256. The
 * layers build on each other: the hash state feeds HMAC, HMAC feeds PBKDF2, and making or matching
 * a stored form runs PBKDF2 once. Matching takes the iteration count and salt out of the stored
 * string, derives the key again and compares. No state is shared between calls.
 */
#include "util/password_hash.h"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>

namespace {

// About 20 ms on the host and 100 ms on a board per check: slow for guessing, quick for a login.
constexpr uint32_t ITERATIONS = 20000;
// Both sizes are part of the stored form: matching demands exactly 32 and 64 hex digits, so
// changing either makes existing hashes match nothing. The iteration count may change freely,
// since each stored string carries its own.
constexpr size_t SALT_BYTES = 16;
constexpr size_t KEY_BYTES = 32;

constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must lie between 1 and 31, as a shift by 32 is undefined; the callers here use 2 to 25.
uint32_t rotr(uint32_t x, int n)
{
  return (x >> n) | (x << (32 - n));
}

// A running hash that takes its input in pieces of any length. Between calls used stays below 64,
// because a full block is compressed at once. Copying the object forks the hash, which the HMAC
// below relies on. After finish the state is spent.
struct sha256_state
{
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint8_t block[64];
  size_t used = 0;
  uint64_t bits = 0;

  void compress()
  {
    uint32_t w[64];
    // Bytes are joined high byte first, whatever the processor's own byte order.
    for (int i = 0; i < 16; i++)
      w[i] = (uint32_t)block[4 * i] << 24 | (uint32_t)block[4 * i + 1] << 16 |
             (uint32_t)block[4 * i + 2] << 8 | block[4 * i + 3];
    for (int i = 16; i < 64; i++)
    {
      uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The eighth working variable is called k because h is already the state array.
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; i++)
    {
      uint32_t t1 =
          k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
      uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
  }

  void add(const void* data, size_t length)
  {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bits += (uint64_t)length * 8;
    while (length--)
    {
      block[used++] = *p++;
      if (used == 64)
      {
        compress();
        used = 0;
      }
    }
  }

  void finish(uint8_t digest[32])
  {
    // Saved first, because add also counts the padding bytes into bits.
    uint64_t total = bits;
    uint8_t pad = 0x80;
    add(&pad, 1);
    uint8_t zero = 0;
    // Leaves 8 bytes of the block for the length. After a 3-byte message used is 4 here and 52
    // zeros follow; after 60 bytes it is 61, so 3 zeros complete that block and 56 more start
    // another.
    while (used != 56)
      add(&zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; i++)
      length[i] = (uint8_t)(total >> (56 - 8 * i));
    add(length, 8);
    for (int i = 0; i < 8; i++)
      for (int j = 0; j < 4; j++)
        digest[4 * i + j] = (uint8_t)(h[i] >> (24 - 8 * j));
  }
};

// HMAC-SHA-256 with the key's inner and outer pads hashed once (PBKDF2 reuses them).
struct hmac_sha256
{
  sha256_state inner, outer;

  explicit hmac_sha256(const std::string& key)
  {
    uint8_t k[64] = {};
    // A key over one block is replaced by its 32-byte digest; a shorter one keeps the zeros behind
    // it.
    if (key.size() > 64)
      sha256(key.data(), key.size(), k);
    else
      memcpy(k, key.data(), key.size());
    uint8_t ipad[64], opad[64];
    for (int i = 0; i < 64; i++)
    {
      ipad[i] = k[i] ^ 0x36;
      opad[i] = k[i] ^ 0x5c;
    }
    inner.add(ipad, 64);
    outer.add(opad, 64);
  }

  void mac(const uint8_t* data, size_t length, uint8_t out[32]) const
  {
    // Working on copies keeps the padded states reusable, so a 32-byte input costs two
    // compressions instead of four. out may be the same buffer as data, since data is consumed
    // before out is written.
    sha256_state i = inner, o = outer;
    i.add(data, length);
    uint8_t d[32];
    i.finish(d);
    o.add(d, 32);
    o.finish(out);
  }
};

std::string hex(const uint8_t* bytes, size_t n)
{
  std::string s;
  char two[3];
  for (size_t i = 0; i < n; i++)
  {
    snprintf(two, sizeof two, "%02x", bytes[i]);
    s += two;
  }
  return s;
}

bool unhex(const std::string& s, uint8_t* out, size_t n)
{
  if (s.size() != 2 * n)
    return false;
  for (size_t i = 0; i < n; i++)
  {
    unsigned v;
    // sscanf alone would also take a blank or a sign, such as " a" or "+a", hence the test of both
    // digits. On failure out may be partly filled.
    if (sscanf(s.c_str() + 2 * i, "%2x", &v) != 1 || !isxdigit((unsigned char)s[2 * i]) ||
        !isxdigit((unsigned char)s[2 * i + 1]))
      return false;
    out[i] = (uint8_t)v;
  }
  return true;
}

}  // namespace

void sha256(const void* data, size_t length, uint8_t digest[32])
{
  sha256_state s;
  s.add(data, length);
  s.finish(digest);
}

void pbkdf2_sha256(const std::string& password, const uint8_t* salt, size_t salt_length,
                   uint32_t iterations, uint8_t* key, size_t key_length)
{
  hmac_sha256 prf(password);
  // Each pass yields up to 32 bytes and the block number, counted from 1, makes them differ. A
  // 32-byte key needs one pass; 40 bytes would take 32 and then 8.
  for (uint32_t block = 1; key_length > 0; block++)
  {
    uint8_t first[256 + 4];
    size_t n = salt_length < 256 ? salt_length : 256;
    memcpy(first, salt, n);
    first[n] = (uint8_t)(block >> 24);
    first[n + 1] = (uint8_t)(block >> 16);
    first[n + 2] = (uint8_t)(block >> 8);
    first[n + 3] = (uint8_t)block;
    uint8_t u[32], t[32];
    prf.mac(first, n + 4, u);
    memcpy(t, u, 32);
    // Starts at 1 because the first round is the salted one above. Every round hashes the previous
    // result and is folded into t, so none can be skipped.
    for (uint32_t i = 1; i < iterations; i++)
    {
      prf.mac(u, 32, u);
      for (int j = 0; j < 32; j++)
        t[j] ^= u[j];
    }
    size_t take = key_length < 32 ? key_length : 32;
    memcpy(key, t, take);
    key += take;
    key_length -= take;
  }
}

std::string make_password_hash(const std::string& password)
{
  uint8_t salt[SALT_BYTES];
  if (getrandom(salt, sizeof salt, 0) != (ssize_t)sizeof salt)
  {
    printf("ERROR: no random numbers for the password's salt.\n");
    exit(20);
  }
  uint8_t key[KEY_BYTES];
  pbkdf2_sha256(password, salt, sizeof salt, ITERATIONS, key, sizeof key);
  return "pbkdf2-sha256$" + std::to_string(ITERATIONS) + "$" + hex(salt, sizeof salt) + "$" +
         hex(key, sizeof key);
}

bool password_matches(const std::string& password, const std::string& stored)
{
  const std::string prefix = "pbkdf2-sha256$";
  if (stored.compare(0, prefix.size(), prefix) != 0)
    return false;
  // a is the start of the iteration count, b the '$' after it and c the '$' after the salt.
  size_t a = prefix.size(), b = stored.find('$', a),
         c = b == std::string::npos ? std::string::npos : stored.find('$', b + 1);
  if (c == std::string::npos)
    return false;
  long iterations = atol(stored.substr(a, b - a).c_str());
  uint8_t salt[SALT_BYTES], want[KEY_BYTES], got[KEY_BYTES];
  // atol gives 0 for text that is no number, which the lower bound refuses. The upper bound limits
  // how long one check can run and keeps the cast to 32 bits exact.
  if (iterations < 1 || iterations > 10000000 ||
      !unhex(stored.substr(b + 1, c - b - 1), salt, sizeof salt) ||
      !unhex(stored.substr(c + 1), want, sizeof want))
    return false;
  pbkdf2_sha256(password, salt, sizeof salt, (uint32_t)iterations, got, sizeof got);
  // Collects the differences of all bytes instead of stopping at the first one, so the time does
  // not tell how much of the key was right.
  uint8_t differ = 0;
  for (size_t i = 0; i < sizeof got; i++)
    differ |= got[i] ^ want[i];
  return differ == 0;
}
