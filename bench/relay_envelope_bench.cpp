// Sealing and opening one 64 KiB relay message: the envelope (JSON, key derivation, base64url,
// checks) against bare AES-256-GCM of the same plaintext bytes under the same key.
#include "app/core/crypto.hpp"
#include "app/relay/relay_envelope.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace tessaran;

const std::string kSecret(64, '7');

// A relayed answer carrying a large body, as a catalog with icons would be.
Json message() {
    std::string body;
    body.reserve(64 * 1024);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; body.size() < 64 * 1024 - 64; ++i) {
        body.push_back(alphabet[(i * 7 + i / 64) % 64]);
    }
    Json m = Json::object();
    m["type"] = "response";
    m["id"] = "r-1";
    m["status"] = 200;
    m["body"] = body;
    return m;
}

void BM_RelayEnvelope(benchmark::State& state) {
    const Json m = message();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string envelope = relay::encryptRelayEnvelope(kSecret, m);
        const Json opened = relay::decryptRelayEnvelope(kSecret, {true, envelope});
        benchmark::DoNotOptimize(opened);
        bytes += envelope.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.dump().size()));
    state.counters["envelope_bytes"] = double(bytes) / double(state.iterations());
}

void BM_RawAesGcm(benchmark::State& state) {
    const std::string plaintext = message().dump();
    const auto key = relay::relayEncryptionKey(kSecret);
    for (auto _ : state) {
        const auto nonce = crypto::randomBytes(crypto::kGcmNonceSize);
        const auto sealed = crypto::aesGcmSeal(key, nonce, plaintext);
        const auto opened = crypto::aesGcmOpen(key, nonce, sealed);
        benchmark::DoNotOptimize(opened);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plaintext.size()));
}

// The part of the envelope's work that its interface fixes: the message's JSON text out and in.
void BM_MessageJsonOnly(benchmark::State& state) {
    const Json m = message();
    for (auto _ : state) {
        const Json parsed = Json::parse(m.dump());
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.dump().size()));
}

BENCHMARK(BM_RelayEnvelope);
BENCHMARK(BM_MessageJsonOnly);
BENCHMARK(BM_RawAesGcm);

}  // namespace

BENCHMARK_MAIN();
