// Costs of the registry as the programs use it: every CConvRegKey read
// opens the hive file, finds the key and closes it again; every write is
// its own committed transaction. Run through bench/registry/run, which
// points ZENTRIK_REGISTRY_DIR at a fresh folder.
#include <benchmark/benchmark.h>

#include <string>

#include "ConvUtils/CConvRegKey.h"
#include "platform/registry/registry.h"

namespace {

// The key that the DWORD read, the open-key read and the committed write all use under
// HKEY_CURRENT_USER.
constexpr const char16_t* key_path = u"Software\\Zentrik\\PDF\\V1\\ZeltGateWay";

// Writes 4 once before timing so every read finds the value; each iteration builds and drops a
// CConvRegKey, so the figure covers the whole per-read path.
void ReadDwordThroughCConvRegKey(benchmark::State& state) {
    CConvRegKey(HKEY_CURRENT_USER, key_path, u"Zelt_GateWay_features", 0).WriteDWORD(4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CConvRegKey(HKEY_CURRENT_USER, key_path, u"Zelt_GateWay_features", 0).GetDWORD());
    }
}
BENCHMARK(ReadDwordThroughCConvRegKey);

void ReadStringThroughCConvRegKey(benchmark::State& state) {
    // The string is stored through platform::registry_key with its result ignored, then read back
    // through CConvRegKey under HKEY_LOCAL_MACHINE on every iteration.
    auto key = platform::registry_key::create(platform::registry_hive::local_machine, u"Software\\Zentrik\\PDF\\V1");
    (void)key.value().set_value(u"InstallPath", platform::text_value(u"/opt/zentrik/pdf/"));
    for (auto _ : state) {
        CConvRegKey reg(HKEY_LOCAL_MACHINE, u"Software\\Zentrik\\PDF\\V1", u"InstallPath", u"");
        benchmark::DoNotOptimize(reg.GetString());
    }
}
BENCHMARK(ReadStringThroughCConvRegKey);

void ReadValueOnAnOpenKey(benchmark::State& state) {
    // One key stays open across the loop, so only value() is timed: the comparison point for the
    // two CConvRegKey reads.
    auto key = platform::registry_key::create(platform::registry_hive::current_user, key_path);
    (void)key.value().set_value(u"Value", platform::dword_value(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(key.value().value(u"Value"));
}
BENCHMARK(ReadValueOnAnOpenKey);

void WriteDwordCommitted(benchmark::State& state) {
    const CConvRegKey reg(HKEY_CURRENT_USER, key_path, u"Counter", 0);
    // n counts up from 1, so every iteration writes a new number through the same CConvRegKey.
    uint32_t n = 0;
    for (auto _ : state)
        reg.WriteDWORD(++n);
}
BENCHMARK(WriteDwordCommitted)->Unit(benchmark::kMicrosecond);

void EnumerateSubkeys(benchmark::State& state) {
    // Names are Key plus two letters, i%26 then i/26%26: i=0 gives KeyAa, i=27 gives KeyBb, and
    // names stay distinct up to 676 keys.
    for (int i = 0; i < state.range(0); ++i)
        (void)platform::registry_key::create(
            platform::registry_hive::current_user,
            u"Enum\\Key" + std::u16string(1, u'A' + i % 26) + std::u16string(1, u'a' + i / 26 % 26));
    auto key = platform::registry_key::open(platform::registry_hive::current_user, u"Enum");
    for (auto _ : state)
        benchmark::DoNotOptimize(key.value().subkeys());
}
// Arg(100) sets state.range(0), so 100 subkeys exist when subkeys() is timed.
BENCHMARK(EnumerateSubkeys)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
