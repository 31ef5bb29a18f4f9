// The setup program's work done plainly, one piece after another, under the
// same Wine: the MD5 of the setup program through CryptoAPI, a copy of the
// container, and a zlib inflate of the container's entries to one file.
// Every piece reads and writes in 1 MiB buffers and is timed here with
// QueryPerformanceCounter, so that Wine's start is not counted.
// usage: kelvo-work-reference SETUP CONTAINER COPY INSTALLER
// prints: md5 S / copy S / unpack S / total S (seconds, one a line)
#include <windows.h>
#include <wincrypt.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr DWORD kBuffer = 1 << 20;

// Closes its file on every way out of a function. Empty is INVALID_HANDLE_VALUE, which CreateFileW
// returns on failure, and not null. Copying is barred, as two owners would close the same handle
// twice.
struct Handle {
  HANDLE h;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  explicit operator bool() const { return h != INVALID_HANDLE_VALUE; }
};

HANDLE OpenForReading(const wchar_t* path) {
  // Other readers are let in while the file is open, but no writers.
  return ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE CreateForWriting(const wchar_t* path) {
  // Empties a file that exists already, and shares it with nobody while it is open.
  return ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

bool WriteAll(HANDLE file, const unsigned char* data, DWORD count) {
  DWORD done = 0;
  // A count of 0 succeeds without a call, as inflate may deliver nothing in a round. A write
  // shorter than asked is a failure.
  return count == 0 || (::WriteFile(file, data, count, &done, nullptr) && done == count);
}

// Feeds the file to the hash one buffer at a time. The digest is fetched so that finishing it is
// timed too, but only success or failure is returned.
bool Md5(const wchar_t* path) {
  Handle file(OpenForReading(path));
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  // Hashing needs no stored keys, so CRYPT_VERIFYCONTEXT asks for a provider without a key
  // container.
  if (!file ||
      !::CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
    return false;
  bool ok = ::CryptCreateHash(provider, CALG_MD5, 0, 0, &hash);
  std::vector<unsigned char> buffer(kBuffer);
  for (DWORD got = 0; ok && ::ReadFile(file.h, buffer.data(), kBuffer, &got, nullptr) && got > 0;)
    ok = ::CryptHashData(hash, buffer.data(), got, 0);
  unsigned char digest[16];
  DWORD length = sizeof digest;
  ok = ok && ::CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0);
  // The hash goes before the provider it belongs to; it is still 0 when its creation failed.
  if (hash) ::CryptDestroyHash(hash);
  ::CryptReleaseContext(provider, 0);
  return ok;
}

bool Copy(const wchar_t* from, const wchar_t* to) {
  // The source is opened first and bars writers, so naming the same file twice fails at the second
  // open, before anything is emptied.
  Handle in(OpenForReading(from)), out(CreateForWriting(to));
  if (!in || !out) return false;
  std::vector<unsigned char> buffer(kBuffer);
  DWORD got = 0;
  while (::ReadFile(in.h, buffer.data(), kBuffer, &got, nullptr) && got > 0)
    if (!WriteAll(out.h, buffer.data(), got)) return false;
  return true;
}

// The container read in blocks: its fields, and the zlib streams fed from
// the same blocks.
struct Input {
  HANDLE file;
  std::vector<unsigned char> block = std::vector<unsigned char>(kBuffer);
  DWORD pos = 0, len = 0;

  bool Fill() {
    // Cleared before the read, so that a failed one leaves an empty block and no stale bytes to
    // take.
    pos = len = 0;
    return ::ReadFile(file, block.data(), kBuffer, &len, nullptr) && len > 0;
  }
  bool Bytes(void* out, size_t count) {
    auto* p = static_cast<unsigned char*>(out);
    while (count > 0) {
      // A field may straddle two blocks: with 2 bytes left, a 4-byte number takes those, refills
      // and takes the other 2.
      if (pos == len && !Fill()) return false;
      size_t n = std::min<size_t>(count, len - pos);
      std::copy(block.data() + pos, block.data() + pos + n, p);
      pos += static_cast<DWORD>(n), p += n, count -= n;
    }
    return true;
  }
  bool Int32(int32_t& value) {
    unsigned char b[4];
    if (!Bytes(b, 4)) return false;
    // Least significant byte first, so 00 01 00 00 is 256.
    value = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
  }
};

// Unpacks one stream and leaves `in` at the byte after it. The caller lends `buffer` so that all
// entries share one; it must hold kBuffer bytes, as zlib is told that size and not the vector's
// own.
bool InflateStream(Input& in, HANDLE out, std::vector<unsigned char>& buffer) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (in.pos == in.len && !in.Fill()) break;
    z.next_in = in.block.data() + in.pos;
    z.avail_in = in.len - in.pos;
    do {
      z.next_out = buffer.data();
      z.avail_out = kBuffer;
      rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
      // Z_ERRNO marks a failed write and ends both loops. It replaces even Z_STREAM_END, so losing
      // the last piece is not taken for success.
      if (!WriteAll(out, buffer.data(), kBuffer - z.avail_out)) rc = Z_ERRNO;
    } while (z.avail_out == 0 && rc != Z_STREAM_END && rc != Z_ERRNO);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
    // What zlib left unread belongs to the next entry: with len 1000 and 40 left, pos becomes 960.
    in.pos = in.len - z.avail_in;
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// The container is a count, then for each entry the name's length, the name, a number and a zlib
// stream. The streams' contents go to `installer` one behind the other.
bool Unpack(const wchar_t* container, const wchar_t* installer) {
  Handle file(OpenForReading(container)), out(CreateForWriting(installer));
  if (!file || !out) return false;
  Input in{file.h};
  std::vector<unsigned char> buffer(kBuffer);
  int32_t count = 0, length = 0, size = 0;
  if (!in.Int32(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    // Checked before the cast, which would turn a negative length into a huge size.
    if (!in.Int32(length) || length < 1) return false;
    std::string name(static_cast<size_t>(length), '\0');
    // The name and the number are read only to reach the stream.
    if (!in.Bytes(name.data(), name.size()) || !in.Int32(size)) return false;
    if (!InflateStream(in, out.h, buffer)) return false;
  }
  return true;
}

// Seconds from an arbitrary start, so only the difference of two readings means anything.
double Now() {
  LARGE_INTEGER count, frequency;
  ::QueryPerformanceCounter(&count);
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: kelvo-work-reference SETUP CONTAINER COPY INSTALLER\n");
    return 2;
  }
  // Each reading ends one piece and starts the next, so the total is the sum of the three. After a
  // failure the remaining pieces are skipped and no times are printed.
  double t0 = Now();
  bool ok = Md5(argv[1]);
  double t1 = Now();
  ok = ok && Copy(argv[2], argv[3]);
  double t2 = Now();
  ok = ok && Unpack(argv[2], argv[4]);
  double t3 = Now();
  if (!ok) {
    std::fprintf(stderr, "kelvo-work-reference: failed (Windows error %lu)\n", ::GetLastError());
    return 1;
  }
  std::printf("md5 %.3f\ncopy %.3f\nunpack %.3f\ntotal %.3f\n", t1 - t0, t2 - t1, t3 - t2, t3 - t0);
  return 0;
}
