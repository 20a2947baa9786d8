// Cost of answering a request from the embedded store (lookup, decode,
// policy header) as a ratio to a bare Brotli decode of the same stream into a
// fresh buffer of the decoded size (a served body is always a new buffer), for
// the host page and the largest module. The shell keeps a page once served;
// the host page's first request of a run, which decodes and composes its
// policy, is printed beside it.
#include <brotli/decode.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "context/asset_serving.h"
#include "context/embedded_assets.h"
#include "context/shell_config.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Work>
double nanosPerCall(Work&& work, int calls) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) work();
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

volatile std::size_t sink = 0;

}  // namespace

int main() {
  // Without this, glibc hands the heap's top back to the system after every
  // request and both sides pay for faulting it in again, which on a
  // sandboxed kernel swamps what is measured here.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  const velmora::EmbeddedAssetStore store = velmora::embeddedAssetStore();
  velmora::AssetServingOptions options;
  options.contentSecurityPolicy = velmora::makeContentSecurityPolicy(velmora::compiledBuildHosts());
  // As the shell serves: a page's policy is composed once.
  options.pageCache = std::make_shared<velmora::PagePolicyCache>();

  std::string largest;
  std::size_t largestSize = 0;
  for (const auto& [key, stream] : store.files.entries) {
    if (!key.starts_with("/assets/") || !key.ends_with(".js")) continue;
    const std::size_t size = store.get(key)->size();
    if (size > largestSize) largest = std::string(key), largestSize = size;
  }

  struct Case {
    std::string label, request, key;
    bool firstRequest = false;  // a fresh page cache for every call
  };
  std::vector<Case> cases{{"host page", "/", "/index.html"}, {"  first request", "/", "/index.html", true}};
  if (!largest.empty()) cases.push_back({"largest module", largest, largest});

  std::printf("%-16s %-40s %10s %12s\n", "file", "key", "bytes", "serve/bare");
  for (const auto& c : cases) {
    const auto* stream = store.files.find(c.key);
    const std::size_t size = store.get(c.key)->size();
    auto bare = [&] {
      std::vector<std::uint8_t> out(size);
      std::size_t decoded = out.size();
      BrotliDecoderDecompress(stream->size(), stream->data(), &decoded, out.data());
      sink = sink + decoded;
    };
    auto serve = [&] {
      if (c.firstRequest) options.pageCache = std::make_shared<velmora::PagePolicyCache>();
      sink = sink + velmora::serveAsset(store, c.request, options).body.size();
    };
    // Calls per sample so one sample takes a few milliseconds.
    const int calls = std::max(20, static_cast<int>(4'000'000 / (size + 1000)));
    for (int warm = 0; warm < 3; ++warm) nanosPerCall(bare, calls), nanosPerCall(serve, calls);
    std::vector<double> ratios;
    for (int sample = 0; sample < 31; ++sample) {
      // Interleaved, so drift in the machine's speed hits both alike.
      const double b = nanosPerCall(bare, calls);
      const double s = nanosPerCall(serve, calls);
      ratios.push_back(s / b);
    }
    std::printf("%-16s %-40s %10zu %12.3f\n", c.label.c_str(), c.key.c_str(), size, median(ratios));
  }
  std::printf("target: serve/bare at most 1.05 (median of 31 interleaved samples; first request for reference)\n");
  return 0;
}
