// GetFileMD5 on a 256 MiB file in the page cache, beside OpenSSL's EVP_md5 reading the same
// file with the same block size. The reference runs first; the counter x_reference on our
// benchmark is our throughput as a share of OpenSSL's, from the best pass of each.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "support/md5.h"

namespace {

// 256 << 20 = 268435456 bytes, written as 256 blocks of 1 MiB.
constexpr size_t kFileSize = 256u << 20;

double g_referenceBestSeconds = 0;  // set by the reference benchmark, which runs first

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Written once per process, under TMPDIR, or under /tmp when TMPDIR is unset or empty. Each byte
// is the top byte of one linear congruential step from seed 1, so every run hashes identical
// content.
const std::string& BenchFile() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/velorin-md5-bench.bin";
    std::vector<char> block(1 << 20);
    uint32_t x = 1;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    for (size_t written = 0; written < kFileSize; written += block.size()) {
      for (char& c : block) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
      }
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return p;
  }();
  return path;
}

void BM_GetFileMD5(benchmark::State& state) {
  const std::u16string path = platform::FromUtf8(BenchFile());
  CMD5 md5;
  std::u16string digest;
  // Starting at 1e9 seconds lets the first pass replace it; only the fastest pass is kept.
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!md5.GetFileMD5(path, digest)) state.SkipWithError("GetFileMD5 failed");
    benchmark::DoNotOptimize(digest);
    best = std::min(best, SecondsSince(start));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
  // Our time measured against the reference's. For example, 0.10 s for the reference and 0.125 s
  // for ours gives 0.8. Without a reference run, for instance when filtered out, the counter is
  // omitted.
  if (g_referenceBestSeconds > 0) state.counters["x_reference"] = g_referenceBestSeconds / best;
}

void BM_OpenSslMD5(benchmark::State& state) {
  const std::string& path = BenchFile();
  std::vector<unsigned char> block(64 * 1024);
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
      state.SkipWithError("open failed");
      break;
    }
    // Unbuffered, so each fread goes straight to a 64 KiB read, with no extra copy through a stdio
    // buffer.
    std::setvbuf(file, nullptr, _IONBF, 0);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), file)) > 0) {
      EVP_DigestUpdate(ctx, block.data(), n);
    }
    unsigned char digest[16];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    std::fclose(file);
    benchmark::DoNotOptimize(digest);
    best = std::min(best, SecondsSince(start));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
  g_referenceBestSeconds = best;
}

// The registration order sets the run order: the reference must run first for
// g_referenceBestSeconds to be set when BM_GetFileMD5 finishes.
BENCHMARK(BM_OpenSslMD5)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GetFileMD5)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
