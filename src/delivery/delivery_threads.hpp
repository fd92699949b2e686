#pragma once
// The waiting steps of delivery, on short-lived threads that hand their pasteboard,
// window and notice work back to the main thread: the delayed paste, the chunked paste
// into terminals gated by read receipts, and the record of the last paste that lets the
// next dictation into the same field start with a space.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "delivery/core.hpp"
#include "delivery/destination.hpp"

namespace delivery {

inline constexpr std::size_t CHUNK_CHARS = 600;
inline constexpr std::chrono::milliseconds PASTE_SOON_DELAY{250};
inline constexpr std::chrono::milliseconds CHUNK_READ_LIMIT{2000};
inline constexpr std::chrono::milliseconds CHUNK_POLL{20};
inline constexpr std::chrono::milliseconds CHUNK_SETTLE{40};
inline constexpr std::chrono::milliseconds CHUNK_ANSWER_LIMIT{3000};
inline constexpr std::chrono::milliseconds RECORD_PASTE_DELAY{300};
inline constexpr std::chrono::seconds JOIN_WINDOW{60};

// At most 600 characters and two line breaks per chunk, cut after whitespace where possible.
std::vector<std::string> split_chunks(const std::string& text);

// Starts the chunk thread when chunks remain.
void paste_rest(const std::shared_ptr<delivery::Core>& core, std::string pasted, std::vector<std::string> rest,
                PasteTarget target, std::uint64_t baseline);

void record_paste(const std::shared_ptr<delivery::Core>& core, const std::string& bundle_id);

bool joins_last_paste(const std::optional<delivery::LastPaste>& last, const std::string& frontmost,
                      utils::Clock::Instant now, std::uint64_t event_count, const std::string& text);

// Sleeps 250 ms on its own thread, then delivers to whatever is frontmost.
void paste_soon(const std::shared_ptr<delivery::Core>& core, std::string text, bool unhide);

// The history paste: hides this application first. Error "ยังไม่มีข้อความล่าสุด" for blank text.
[[nodiscard]] std::expected<void, std::string> paste_into_previous_app(const std::shared_ptr<delivery::Core>& core,
                                                                       std::string text);

}  // namespace delivery
