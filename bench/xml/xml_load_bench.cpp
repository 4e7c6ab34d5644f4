// Loading a large update configuration, from file to navigable index, side by side with a
// reference parser reading the same file in the same run; and a full walk that reads every
// attribute. Peak heap use of our load is reported against the file size.
//
// Goals: load time at most 2 times the reference's; peak memory at most 2.5 times the file
// size plus 32 bytes per element. The ratio counter compares best CPU times of the two loads
// taken in alternation, so that other load on the machine does not skew it.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "platform/text.h"
#include "xml/xml_document.h"

namespace {

std::atomic<int64_t> g_current{0};
std::atomic<int64_t> g_peak{0};

void Count(int64_t delta) {
  int64_t now = g_current.fetch_add(delta) + delta;
  int64_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

constexpr int kFiles = 20000;
constexpr int kOperations = 20000;

const std::string& ConfigPath() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "velorin_bench_config.xml").string();
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<UpdateConfig>\r\n <Download>\r\n"
                      "  <DownloadServer>\r\n";
    for (int i = 0; i < 3; ++i)
      xml += "   <Server enable=\"true\">http://mirror" + std::to_string(i) +
             ".example/pallisto/release/</Server>\r\n";
    xml += "  </DownloadServer>\r\n </Download>\r\n <UpdateFiles>\r\n";
    char line[512];
    for (int i = 0; i < kFiles; ++i) {
      std::snprintf(line, sizeof line,
                    "  <File name=\"bin\\module%05d.dll\" version=\"3.1.%d.%d\" "
                    "md5=\"%08x%08x%08x%08x\" size=\"%d\" folder=\"bin\">module %d</File>\r\n",
                    i, i % 100, i % 7, i * 2654435761u, i ^ 0x5bd1e995, i * 40503u, i + 17, 1000 + i * 13, i);
      xml += line;
    }
    xml += " </UpdateFiles>\r\n <UpdateOperations>\r\n";
    for (int i = 0; i < kOperations; ++i) {
      std::snprintf(line, sizeof line,
                    "  <Operation type=\"File\" name=\"module%05d.dll\" folder=\"{app}\\bin\" "
                    "action=\"replace\" backup=\"true\" order=\"%d\"/>\r\n",
                    i, i);
      xml += line;
    }
    xml += " </UpdateOperations>\r\n</UpdateConfig>\r\n";
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(xml.data(), 1, xml.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

double CpuSeconds(std::clock_t since) {
  return static_cast<double>(std::clock() - since) / CLOCKS_PER_SEC;
}

// Best CPU times of ours and of the reference, measured in alternation so that a slow spell
// of the machine weighs on both alike.
struct BestTimes {
  double ours = 1e9;
  double reference = 1e9;
};

const BestTimes& InterleavedBestTimes() {
  static const BestTimes times = [] {
    BestTimes best;
    const std::u16string path = platform::FromUtf8(ConfigPath());
    for (int i = 0; i < 40; ++i) {
      {
        const std::clock_t t0 = std::clock();
        pugi::xml_document doc;
        doc.load_file(ConfigPath().c_str());
        best.reference = std::min(best.reference, CpuSeconds(t0));
      }
      {
        const std::clock_t t0 = std::clock();
        CXmlDocument doc;
        doc.LoadFromFile(path);
        best.ours = std::min(best.ours, CpuSeconds(t0));
      }
    }
    return best;
  }();
  return times;
}

void BM_ReferenceLoadFile(benchmark::State& state) {
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_file(ConfigPath().c_str()));
  }
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(ConfigPath()));
}
BENCHMARK(BM_ReferenceLoadFile)->Unit(benchmark::kMillisecond);

void BM_LoadFromFile(benchmark::State& state) {
  const std::u16string path = platform::FromUtf8(ConfigPath());
  for (auto _ : state) {
    CXmlDocument doc;
    if (!doc.LoadFromFile(path)) state.SkipWithError("load failed");
  }
  const double fileSize = static_cast<double>(std::filesystem::file_size(ConfigPath()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fileSize));
  const BestTimes& best = InterleavedBestTimes();
  state.counters["best_ms"] = best.ours * 1000;
  state.counters["reference_best_ms"] = best.reference * 1000;
  state.counters["x_reference"] = best.ours / best.reference;

  // Peak heap during one load: the text and the scratch through operator new, plus the record
  // store (allocated with malloc) at its final size.
  g_peak = g_current.load();
  const int64_t before = g_current.load();
  CXmlDocument doc;
  doc.LoadFromFile(path);
  const double records = static_cast<double>(doc.recordsUsed());
  // The store starts at text length / 64 + 8 records and grows by half when full.
  int64_t capacity = static_cast<int64_t>(doc.docText().size()) / 64 + 8;
  while (capacity < doc.recordsUsed()) capacity += capacity / 2;
  const double storeBytes = static_cast<double>(capacity) * 32;
  const double peak = static_cast<double>(g_peak.load() - before) + storeBytes;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["file_MB"] = fileSize / 1e6;
  state.counters["elements"] = records - 1;
  state.counters["x_budget"] = peak / (2.5 * fileSize + 32 * (records - 1));
}
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);

void BM_WalkEveryAttribute(benchmark::State& state) {
  CXmlDocument doc;
  doc.LoadFromFile(platform::FromUtf8(ConfigPath()));
  const std::u16string text = doc.docText();
  static const char16_t* const kFileAttributes[] = {u"name", u"version", u"md5", u"size", u"folder"};
  static const char16_t* const kOperationAttributes[] = {u"type", u"name", u"folder", u"action",
                                                         u"backup", u"order"};
  for (auto _ : state) {
    size_t total = 0;
    state.PauseTiming();
    doc.LoadFromText(text);  // positions back to the start
    state.ResumeTiming();
    doc.FindNextElement(u"UpdateConfig");
    doc.EnterElement();
    doc.FindNextElement(u"UpdateFiles");
    doc.EnterElement();
    while (doc.FindNextElement(u"File")) {
      for (const char16_t* a : kFileAttributes) total += doc.GetAttribute(a).size();
      total += doc.GetElementText().size();
    }
    doc.LeaveElement();
    doc.FindNextElement(u"UpdateOperations");
    doc.EnterElement();
    while (doc.FindNextElement(u"Operation"))
      for (const char16_t* a : kOperationAttributes) total += doc.GetAttribute(a).size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_WalkEveryAttribute)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = size;
  Count(static_cast<int64_t>(size));
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  Count(-static_cast<int64_t>(*reinterpret_cast<size_t*>(base)));
  std::free(base);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

BENCHMARK_MAIN();
