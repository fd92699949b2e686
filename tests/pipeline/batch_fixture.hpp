#pragma once
// Recognition by upload against the stand-in web service: grants of transport "batch",
// recordings queued as the retry queue holds them, and the uploads the service received.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pipeline/session.hpp"
#include "pipeline_fixture.hpp"
#include "queue/files.hpp"

namespace pipeline::testing {

// A batch grant; `chunk_seconds` allows a chunked upload.
inline std::string batch_grant(const std::string& id, std::uint32_t max_seconds = 300,
                               std::optional<std::uint32_t> chunk_seconds = std::nullopt,
                               std::uint64_t max_bytes = 20'000'000) {
  nlohmann::json grant = {{"session_id", id},     {"transport", "batch"},
                          {"max_seconds", max_seconds}, {"upload_url", "/api/stt/upload/" + id},
                          {"max_bytes", max_bytes}};
  if (chunk_seconds) grant["chunk_seconds"] = *chunk_seconds;
  return grant.dump();
}

// Speech-like audio: a tone with a short pause every ten seconds.
inline std::vector<float> spoken(std::size_t seconds) {
  std::vector<float> samples(seconds * 16'000);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const bool pause = (i / 16'000) % 10 == 9 && (i % 16'000) < 8'000;
    samples[i] = pause ? 0.0F : 0.3F * static_cast<float>(std::sin(static_cast<double>(i) * 0.05));
  }
  return samples;
}

inline Pcm pcm_of(const std::vector<float>& samples) {
  const std::string text = queue::to_pcm(samples);
  return Pcm(text.begin(), text.end());
}

class BatchTest : public PipelineTest {
 protected:
  // The recording as a queued item waiting for a retry (the retry worker's view).
  queue::QueueItem queued(const std::vector<float>& samples, const std::string& operation_id) {
    queue::Queue::EnqueueArgs args;
    args.samples = samples;
    args.app_bundle_id = "com.example.editor";
    args.operation_id = operation_id;
    args.processing = true;
    return queue_.enqueue(args).value();
  }

  std::vector<test_support::standins::WebRequest> uploads() const {
    std::vector<test_support::standins::WebRequest> out;
    for (const auto& r : web_.requests())
      if (r.path.starts_with("/api/stt/upload/")) out.push_back(r);
    return out;
  }
  nlohmann::json last_body(const std::string& path) const {
    auto all = web_.requests(path);
    return all.empty() ? nlohmann::json() : nlohmann::json::parse(all.back().body);
  }
  std::string file_text(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

}  // namespace pipeline::testing
