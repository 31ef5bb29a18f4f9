// The floor for wrapping: one zlib stream at level 9 of a file, written to
// another file with plain zlib and stdio, nothing else.
// usage: deflate-reference INPUT OUTPUT
#include <zlib.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  FILE* in = std::fopen(argv[1], "rb");
  FILE* out = std::fopen(argv[2], "wb");
  if (!in || !out) return 1;
  z_stream z{};
  if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) return 1;
  std::vector<unsigned char> input(65536), output(65536);
  int flush = Z_NO_FLUSH;
  while (flush != Z_FINISH) {
    z.avail_in = static_cast<uInt>(std::fread(input.data(), 1, input.size(), in));
    z.next_in = input.data();
    if (z.avail_in < input.size()) flush = Z_FINISH;
    do {
      z.next_out = output.data();
      z.avail_out = static_cast<uInt>(output.size());
      deflate(&z, flush);
      std::fwrite(output.data(), 1, output.size() - z.avail_out, out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return std::fclose(out) == 0 ? 0 : 1;
}
