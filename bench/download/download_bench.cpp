// Throughput of one download through the parallel queue against libcurl's easy interface
// writing the same file, both from the loopback fixture server into /dev/shm; the peak
// resident memory while the queue downloads; and the three-mirror race against one mirror.
//
// VELORIN_BENCH_BYTES sets the file size (default 1 GiB).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "download/http_file_download.h"
#include "download/parallel_http_file_download.h"
#include "platform/http.h"
#include "support_lib/http_fixture_server.h"
#include "support_lib/test_util.h"

namespace {

// strtoull reads base-10 digits, so text without leading digits gives 0. An unset variable gives 1
// << 30 = 1073741824 bytes.
uint64_t FileBytes() {
  const char* text = std::getenv("VELORIN_BENCH_BYTES");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : (1ull << 30);
}

// A function-local static, so the session is opened and its status callback registered once, on
// first use. Every queue run in both benchmarks then shares it.
platform::HttpHandle Session() {
  static platform::HttpHandle session = [] {
    platform::HttpHandle s = platform::HttpOpenSession(u"WinHttp Client (Tessiva)/0.1");
    platform::HttpSetStatusCallback(s, &CHttpFileDownload::WinHttpStatusCallBack);
    return s;
  }();
  return session;
}

// Built on first use and never deleted. It serves the same pattern body of FileBytes() bytes under
// one path per mirror index i, matching the "/m" + i + "/big" URLs that QueueSeconds builds for i
// from 0 to 2.
testutil::HttpFixtureServer& Server() {
  static testutil::HttpFixtureServer* server = [] {
    auto* s = new testutil::HttpFixtureServer();
    testutil::HttpFixtureResponse file;
    file.patternSize = FileBytes();
    for (const char* path : {"/m0/big", "/m1/big", "/m2/big"}) s->Serve(path, file);
    return s;
  }();
  return *server;
}

// The pid keeps concurrent benchmark processes from writing the same files. /dev/shm is
// memory-backed, so disk speed stays out of both measurements.
std::string ShmPath(const char* name) {
  return "/dev/shm/velorin-bench-" + std::to_string(getpid()) + "-" + name;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Peak resident set since the last reset, in MiB.
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }
// VmHWM is given in kB, so dividing by 1024 gives MiB. For example, "VmHWM:   524288 kB" gives
// 512. If no such line is found, the result is 0.
double PeakRssMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

// libcurl write callback. It returns fwrite's item count times size, in bytes. A short write makes
// this differ from size * count, and libcurl then aborts the transfer.
size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

double CurlEasySeconds(const std::string& url, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToFile);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
  // Only the transfer itself is timed: opening the file and setting up the handle stay outside. A
  // failed transfer is only reported, and its time still counts toward the total.
  auto start = std::chrono::steady_clock::now();
  CURLcode result = curl_easy_perform(easy);
  double seconds = Seconds(std::chrono::steady_clock::now() - start);
  curl_easy_cleanup(easy);
  std::fclose(file);
  if (result != CURLE_OK) std::fprintf(stderr, "curl failed: %d\n", result);
  return seconds;
}

// The clock runs until the queue's scope closes, so constructing and destroying the queue are part
// of the time. Mirror i writes to path followed by i, and each mirror has its own server path.
double QueueSeconds(int mirrors, const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  int32_t winner;
  {
    CParallelHttpFileDownload queue;
    for (int i = 0; i < mirrors; ++i) {
      queue.QueueFileToDownload(Server().WUrl("/m" + std::to_string(i) + "/big"),
                                testutil::Wide(path + std::to_string(i)), i);
    }
    queue.StartQueuedDownloads(Session());
    winner = queue.WaitForFinishedDownload();
  }
  double seconds = Seconds(std::chrono::steady_clock::now() - start);
  if (winner < 0) std::fprintf(stderr, "queue failed\n");
  return seconds;
}

// The numbered names are the queue's copies, and the bare path is the file curl writes.
void RemoveCopies(const std::string& path) {
  for (int i = 0; i < 3; ++i) std::remove((path + std::to_string(i)).c_str());
  std::remove(path.c_str());
}

void BM_OneMirrorVsCurlEasy(benchmark::State& state) {
  const double mib = static_cast<double>(FileBytes()) / (1 << 20);
  const std::string path = ShmPath("file");
  double curlTotal = 0, queueTotal = 0, peak = 0;
  for (auto _ : state) {
    curlTotal += CurlEasySeconds(Server().Url("/m0/big"), path);
    std::remove(path.c_str());
    // Reset after the curl transfer, so the high-water mark read afterwards covers the queue's
    // download. peak keeps the largest value over all iterations.
    ResetPeakRss();
    queueTotal += QueueSeconds(1, path);
    peak = std::max(peak, PeakRssMiB());
    RemoveCopies(path);
  }
  const double n = static_cast<double>(state.iterations());
  // Throughput is total MiB over total seconds. For example, 1024 MiB × 3 iterations in 12 s gives
  // 256 MiB/s. A ratio above 1 means the queue was faster than curl.
  state.counters["curl_MiBps"] = mib * n / curlTotal;
  state.counters["queue_MiBps"] = mib * n / queueTotal;
  state.counters["ratio"] = curlTotal / queueTotal;
  state.counters["queue_peak_rss_MiB"] = peak;
}
// The iteration count is fixed, and the wall-clock time is used because the transfer work is not
// on the benchmark thread's CPU.
BENCHMARK(BM_OneMirrorVsCurlEasy)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ThreeMirrorsVsOne(benchmark::State& state) {
  const double mib = static_cast<double>(FileBytes()) / (1 << 20);
  const std::string path = ShmPath("race");
  double oneTotal = 0, threeTotal = 0;
  for (auto _ : state) {
    oneTotal += QueueSeconds(1, path);
    RemoveCopies(path);
    threeTotal += QueueSeconds(3, path);
    RemoveCopies(path);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["one_mirror_MiBps"] = mib * n / oneTotal;
  state.counters["three_mirrors_MiBps"] = mib * n / threeTotal;
  // A value below 1 means racing three mirrors finished sooner than fetching from one.
  state.counters["three_vs_one_time"] = threeTotal / oneTotal;
}
BENCHMARK(BM_ThreeMirrorsVsOne)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
